/*
 * Runs one read pass on a connection of its own and lets any thread cancel it. run publishes the
 * open Database under mutex_, cancel sets the flag and interrupts that connection, and the pass's
 * guard unpublishes it on the way out.
 */
#include "db/AsideConnection.h"

#include "base/Failure.h"
#include "db/Database.h"

#include <utility>

namespace vornic {

AsideConnection::AsideConnection(QString databaseName, DatabaseAccount account)
    : databaseName_(std::move(databaseName)), account_(std::move(account)) {}

void AsideConnection::run(const std::function<void(Database&)>& pass) {
    Database database;
    database.connect(databaseName_, account_);
    {
        const std::lock_guard guard(mutex_);
        // A cancel that came before the pass began ends it here; the connection just opened closes
        // as database leaves scope.
        if (cancelled_)
            throw Failure(QStringLiteral("Прервано."));
        open_ = &database;
    }
    // Cleared before the connection closes, whichever way the pass ends, so that cancel() never reaches a closed one.
    struct Leave {
        AsideConnection& aside;
        // Leave is declared after database, so this destructor runs before the connection is
        // destroyed.
        ~Leave() {
            const std::lock_guard guard(aside.mutex_);
            aside.open_ = nullptr;
        }
    } leave{*this};
    pass(database);
}

void AsideConnection::cancel() {
    const std::lock_guard guard(mutex_);
    cancelled_ = true;
    if (open_)
        open_->cancelOperation();
}

bool AsideConnection::isCancelled() const {
    const std::lock_guard guard(mutex_);
    return cancelled_;
}

} // namespace vornic
