#include "ui/main/DatabaseLogin.h"

#include "base/Failure.h"
#include "base/IniFile.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DatabaseReason.h"

#include <optional>

namespace vornic {
namespace {

// Connects with the account; false when the server refused the login, with its reason in refusal.
bool tryLogin(Database& database, const QString& databaseName, const DatabaseAccount& account, QString& refusal) {
    try {
        database.connect(databaseName, account);
        return true;
    } catch (const DatabaseError& error) {
        if (error.reason() != refusedLoginReason())
            throw;
        refusal = error.reason();
        return false;
    }
}

// The end was asked for (a termination request) while the keyring or a window was waited for.
bool ending(const Services& services) {
    return services.process && services.process->ending();
}

} // namespace

QString keyringEntry(const QString& user, const QString& databaseName) {
    return user + u'@' + databaseName;
}

void connectProgramDatabase(Database& database, const QString& databaseName, IniFile& settings,
                            const Services& services) {
    if (!namesDatabaseServer(databaseName) || environmentAccount()) {
        database.connect(databaseName);
        return;
    }
    LoginRequest request{databaseName, readSetting(settings, settings::databaseUser()), QString(), false};
    if (!request.user.isEmpty() && services.keyring) {
        const QString entry = keyringEntry(request.user, databaseName);
        if (const std::optional<QString> kept = services.keyring->password(entry)) {
            if (tryLogin(database, databaseName, {request.user, *kept}, request.refusal))
                return;
            // The password was changed on the server: the kept one is no use any more.
            services.keyring->forgetPassword(entry);
            request.remember = true;
        }
    }
    for (;;) {
        if (ending(services))
            throw Failure(QStringLiteral("Вход в базу данных отменён: программа завершается."));
        const std::optional<LoginAnswer> answer = services.login ? services.login->ask(request) : std::nullopt;
        if (!answer)
            throw Failure(QStringLiteral("Вход в базу данных отменён."));
        request.user = answer->user.trimmed();
        request.remember = answer->remember;
        if (!tryLogin(database, databaseName, {request.user, answer->password}, request.refusal))
            continue;
        try {
            writeSetting(settings, settings::databaseUser(), request.user);
        } catch (const Failure&) {
            // A settings file that cannot be written costs the operator only the name offered next time.
        }
        if (!services.keyring)
            return;
        const QString entry = keyringEntry(request.user, databaseName);
        if (!answer->remember) {
            services.keyring->forgetPassword(entry);
        } else if (const std::optional<QString> why = services.keyring->keepPassword(entry, answer->password)) {
            if (services.messages && !ending(services))
                services.messages->inform(QStringLiteral("Пароль не запомнен: ") + *why +
                                          QStringLiteral(". Его спросят при следующем запуске."));
        }
        return;
    }
}

} // namespace vornic
