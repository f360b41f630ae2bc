#include "ui/common/DesktopKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace vornic {
namespace {

// The keyring's entries of this program are filed under its name.
const QString kService = QStringLiteral("Vornic Client");

const QString kNoPasswordStore = QStringLiteral("на этом рабочем столе нет хранилища паролей");

// Runs a job of the keyring to its end; false when the program's end left the loop first. The keyring answers
// over the session's message bus, within moments; the loop lets nothing but that answer through, so that no
// window acts on a half-made start. A termination request still ends it, so that the program ends at once.
bool finish(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // a password never goes into a file
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

} // namespace

bool hasPasswordStore(const QDBusConnection& bus) {
    const QDBusConnectionInterface* const daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    const QStringList activatable = daemon->activatableServiceNames();
    for (const QString& store : {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                 QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")})
        if (daemon->isServiceRegistered(store) || activatable.contains(store))
            return true;
    return false;
}

std::optional<QString> DesktopKeyring::password(const QString& key) {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    if (!finish(job) || job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

std::optional<QString> DesktopKeyring::keepPassword(const QString& key, const QString& password) {
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    if (!finish(job))
        return QStringLiteral("программа завершается");
    switch (job.error()) {
    case QKeychain::NoError:
        return std::nullopt;
    case QKeychain::NoBackendAvailable:
        return kNoPasswordStore;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("хранилище паролей не дало доступа");
    default:
        // Without a session bus, or on one where no password store runs, there is no keyring to ask, whatever
        // the library calls its failure ("Unknown error").
        if (!hasPasswordStore(QDBusConnection::sessionBus()))
            return kNoPasswordStore;
        return QStringLiteral("хранилище паролей отказало (%1)").arg(job.errorString());
    }
}

void DesktopKeyring::forgetPassword(const QString& key) {
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    finish(job);
}

} // namespace vornic
