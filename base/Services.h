#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vornic {

// The program's few contacts with the person and the operating system, each behind a small interface so that
// every window can be driven by a test. The real implementations are installed at start-up; tests install
// doubles (tests/support).

// Message boxes, all captioned with the application title.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void inform(const QString& text) = 0;      // a plain message with an OK button
    virtual void reportError(const QString& text) = 0; // the general error report
    virtual bool ask(const QString& text) = 0;         // a Yes/No question; true for Yes
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The name chosen in a file-save dialog, or an empty text when the operator cancelled.
    virtual QString saveFileName(const QString& filter, const QString& initialName,
                                 const QString& defaultExtension) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

// The desktop's "open" action on a web address or a file.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void open(const QString& target) = 0;
};

// Asks the program to end with the code. The client's start-up puts its orderly end in force (app/ClientEnd), which
// returns at once and ends the program as closing the main window does; callers must expect it to return. Without
// one, the process ends at once. A test double records the code and returns.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual void exitProcess(int code) = 0;
    // Ends as exitProcess(0) does and starts the program again once this process has gone (after a restore of the
    // database). Without an orderly end in force it only ends.
    virtual void restartProcess() { exitProcess(0); }
    // Whether the end has been asked for and is under way: start-up then asks the operator nothing more and goes
    // no further.
    virtual bool ending() const { return false; }
};

// The desktop's keyring: the one place a database password is kept, and only when the operator asked for it.
class Keyring {
public:
    virtual ~Keyring() = default;
    // The password kept under the key, or nothing (none kept, or no keyring to ask).
    virtual std::optional<QString> password(const QString& key) = 0;
    // Keeps the password under the key; why not, in Russian, when the keyring would not take it.
    virtual std::optional<QString> keepPassword(const QString& key, const QString& password) = 0;
    virtual void forgetPassword(const QString& key) = 0;
};

// What the login window is shown with: the database on its server, the user name to offer, and why the last try
// was refused (empty on the first).
struct LoginRequest {
    QString databaseName;
    QString user;
    QString refusal;
    bool remember = false;
};
// What the operator gave in it.
struct LoginAnswer {
    QString user;
    QString password;
    bool remember = false;
};

// The login window, asking for the account of a database on a server.
class LoginPrompt {
public:
    virtual ~LoginPrompt() = default;
    // The account given, or nothing when the operator chose "Отмена".
    virtual std::optional<LoginAnswer> ask(const LoginRequest& request) = 0;
};

struct Services {
    MessageBoxes* messages = nullptr;
    FileDialogs* files = nullptr;
    Clock* clock = nullptr;
    Shell* shell = nullptr;
    ProcessControl* process = nullptr;
    Keyring* keyring = nullptr;   // none: no password is kept
    LoginPrompt* login = nullptr; // none: a server's login is given up as "Отмена" would
    // The public keys (32 bytes each) that an update must be signed with to be fetched; none trusts no update.
    QList<QByteArray> updateKeys;
};

// The services in force. Start-up fills in the real ones; a test replaces any of them.
Services& services();

// The application title: the caption of every message box, the application's name and so the class of its windows
// (WM_CLASS), which the desktop entry names as StartupWMClass to tie the windows to their menu entry.
inline QString applicationTitle() {
    return QStringLiteral("VornicClient");
}

} // namespace vornic
