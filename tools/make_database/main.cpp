#include "base/DataFolder.h"
#include "base/Failure.h"
#include "db/Database.h"
#include "db/EngineLockFolder.h"
#include "tools/make_database/DatabaseMaker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

// A line typed on the terminal; with echo off while a password is typed. Nothing when input has ended.
std::optional<QString> readLine(const char* prompt, bool secret) {
    QTextStream err(stderr);
    err << prompt;
    err.flush();
    termios saved{};
    const bool hide = secret && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    QString line;
    const bool read = in.readLineInto(&line);
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << '\n';
    }
    if (!read)
        return std::nullopt;
    return line;
}

// The account a database on a server is made with: the environment's, else the one typed on the terminal. A file
// is made in-process, where no password is asked.
std::optional<vornic::DatabaseAccount> accountFor(const QString& databaseName) {
    if (!vornic::namesDatabaseServer(databaseName))
        return vornic::defaultAccount();
    if (std::optional<vornic::DatabaseAccount> account = vornic::environmentAccount())
        return account;
    const std::optional<QString> user = readLine("User name on the server: ", false);
    const std::optional<QString> password = user ? readLine("Password: ", true) : std::nullopt;
    if (!password || user->trimmed().isEmpty())
        return std::nullopt;
    return vornic::DatabaseAccount{user->trimmed(), *password};
}

} // namespace

// make_database PATH: makes the local database file that the program is delivered with; HOST:PATH makes it on a
// database server, logged in as ISC_USER with ISC_PASSWORD when both are set, else as the account typed in.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    const char* usage = "usage: make_database PATH | HOST:PATH\n"
                        "Makes the database the client is delivered with: a new file at PATH, or a new database at\n"
                        "PATH on the database server HOST (logged in as ISC_USER with ISC_PASSWORD, else as the\n"
                        "account typed in). An existing file is never overwritten.\n";
    if (arguments.size() == 2 && (arguments[1] == QStringLiteral("--help") || arguments[1] == QStringLiteral("-h"))) {
        QTextStream(stdout) << usage;
        return 0;
    }
    if (arguments.size() != 2) {
        err << usage;
        return 2;
    }
    // A mistyped option must not become a database file of that name.
    if (arguments[1].startsWith(u'-')) {
        err << "make_database: unknown option " << arguments[1] << "\n" << usage;
        return 2;
    }
    if (!vornic::namesDatabaseServer(arguments[1]) && QFileInfo::exists(arguments[1])) {
        err << "make_database: " << arguments[1] << " exists already; it is left as it is\n";
        return 2;
    }
    // The engine's lock files go where the client's go: a folder of the account's own.
    vornic::settleEngineLockFolder(vornic::dataFolder());
    const std::optional<vornic::DatabaseAccount> account = accountFor(arguments[1]);
    if (!account) {
        err << "make_database: no account to make the database on the server with\n";
        return 2;
    }
    try {
        vornic::makeDatabase(arguments[1], vornic::deliveredSchemaScript(), *account);
    } catch (const vornic::Failure& failure) {
        err << failure.text() << '\n';
        return 1;
    }
    return 0;
}
