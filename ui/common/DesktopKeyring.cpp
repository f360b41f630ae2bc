#include "ui/common/DesktopKeyring.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace vornic {
namespace {

// The keyring's entries of this program are filed under its name.
const QString kService = QStringLiteral("Vornic Client");

// Runs a job of the keyring to its end. The keyring answers over the session's message bus, within moments; the
// loop lets nothing but that answer through, so that no window acts on a half-made start.
void finish(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // a password never goes into a file
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

std::optional<QString> DesktopKeyring::password(const QString& key) {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    finish(job);
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

std::optional<QString> DesktopKeyring::keepPassword(const QString& key, const QString& password) {
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    finish(job);
    switch (job.error()) {
    case QKeychain::NoError:
        return std::nullopt;
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("на этом рабочем столе нет хранилища паролей");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("хранилище паролей не дало доступа");
    default:
        // Without a session bus there is no keyring to ask, whatever the library calls the failure.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return QStringLiteral("на этом рабочем столе нет хранилища паролей");
        return QStringLiteral("хранилище паролей отказало (%1)").arg(job.errorString());
    }
}

void DesktopKeyring::forgetPassword(const QString& key) {
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    finish(job);
}

} // namespace vornic
