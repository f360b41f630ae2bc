#pragma once

#include "db/BlobId.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace vornic {

// Who a connection logs in as. Each operator of a database on a server has an account there; a file opened
// in-process checks no password, and its connection carries only the user name (the database's owner, for the
// rights on its tables).
struct DatabaseAccount {
    QString user;
    QString password;
    bool operator==(const DatabaseAccount&) const = default;
};

// The owner of the databases the program makes, and the user a file is opened as.
inline constexpr char16_t kDatabaseOwner[] = u"SYSDBA";

// The program's one connection and its one transaction. Every data set and statement of every window and
// worker goes through it.
//
// Threads: the download worker shares the connection with the user-interface thread. Whoever runs a
// statement and the commit that makes it permanent holds lock() across both, so that the two sides never
// interleave; every call here also takes the lock by itself.
class Database final : public QObject {
    Q_OBJECT

public:
    explicit Database(QObject* parent = nullptr);
    // Commits what is pending before the connection closes: the server would otherwise roll the open
    // transaction back, and changes the operator had posted and seen would be gone at the next start.
    ~Database() override;
    Q_DISABLE_COPY_MOVE(Database)

    // Opens the database: a file path opens it in-process, "host:path" reaches a server. Throws DatabaseError,
    // whose reason says in the operator's words why the database could not be opened. Without an account, the
    // default one (defaultAccount()).
    void connect(const QString& databaseName);
    void connect(const QString& databaseName, const DatabaseAccount& account);
    bool isConnected() const;
    QString databaseName() const { return name_; }
    // The account the connection logged in with: another connection to the same database logs in with it too.
    const DatabaseAccount& account() const { return account_; }

    [[nodiscard]] std::unique_lock<QRecursiveMutex> lock() { return std::unique_lock(mutex_); }

    // How long a change waits for a row that another user's transaction holds before it is refused; from the
    // next transaction on.
    void setLockTimeout(int seconds) { lockTimeoutSeconds_ = seconds; }

    // Makes the changes so far permanent; the transaction, its open cursors and every data set stay as they are.
    void commitRetaining();
    // Ends the transaction. Every data set on it closes (transactionEnding); the next statement starts anew.
    void commit();
    // Undoes every change since the last commit and ends the transaction, as commit() does.
    void rollback();
    // The first half of a commit: the database runs the checks it defers to the commit (the row size of a table
    // whose columns changed among them) and refuses the changes now if they fail. Nothing is made permanent;
    // only commit() or rollback() may follow.
    void prepareCommit();

    // Runs one statement that takes no parameters and returns no rows. It is not committed.
    void execute(const QString& sql);
    // The result column names of a select statement, as the database reports them; no row is fetched.
    QStringList columnNames(const QString& selectSql);

    QByteArray readBlob(const BlobId& id);

    // Asks the database to end the statement running now on this connection: it then fails with the engine's
    // cancellation. The one call that may come from another thread than the one using the connection; the caller
    // sees to it that the connection is not closed meanwhile (AsideConnection). The engine forgets a cancellation
    // that comes between two of its calls, when a pass is reading a row or opening its next statement, so the
    // statements of this connection refuse to go on from then until resumeAfterCancel().
    void cancelOperation() noexcept;
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    // The work that was cancelled has returned: the connection's statements run again.
    void resumeAfterCancel() noexcept { cancelled_.store(false, std::memory_order_relaxed); }

    // For the statement layer.
    Firebird::IAttachment* attachment();
    Firebird::ITransaction* transaction(); // starts the transaction when none is running

Q_SIGNALS:
    // Emitted before a full commit ends the transaction: cursors must let go of it.
    void transactionEnding();

private:
    void close() noexcept;

    QString name_;
    DatabaseAccount account_;
    QRecursiveMutex mutex_;
    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* transaction_ = nullptr;
    int lockTimeoutSeconds_ = 30;
    std::atomic<bool> cancelled_ = false;
};

// The account the environment names with ISC_USER and ISC_PASSWORD, which the database's own command-line tools
// read too; nothing unless both are set.
std::optional<DatabaseAccount> environmentAccount();

// The account when nobody gave one: the environment's, else the owner's name with no password. A file opened
// in-process is not asked for a password; a server refuses a connection without one.
DatabaseAccount defaultAccount();

// Whether a database name reaches a server ("host:path", "host/port:path", "inet://host/path") rather than
// naming a file on this computer. A drive letter ("C:\...") and a path from the root or the current folder are files,
// colons or not.
bool namesDatabaseServer(const QString& databaseName);

// Text as the database holds it: Windows-1251 bytes. Throws Failure for a character the code page lacks.
QByteArray toDatabaseText(const QString& text);

} // namespace vornic
