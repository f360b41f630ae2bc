/*
 * Holds the process-wide Firebird entry objects and turns failed calls into DatabaseError.
 * master() and util() are fetched once and shared by every caller, and accountDpb, errorText and
 * databaseError reach the client library through them.
 */
#include "db/Firebird.h"

#include "base/Windows1251.h"
#include "db/Database.h"
#include "db/DatabaseReason.h"

namespace vornic::fb {

Firebird::IMaster* master() {
    // A function-local static is initialised once, even when several threads call at the same
    // time.
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util() {
    static Firebird::IUtil* const instance = master()->getUtilInterface();
    return instance;
}

Handle<Firebird::IXpbBuilder> accountDpb(const DatabaseAccount& account) {
    Status status;
    // If an insert throws, the Handle gives up the half-built block as the exception leaves.
    Handle<Firebird::IXpbBuilder> dpb(util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    if (!account.user.isEmpty())
        dpb->insertString(&status, isc_dpb_user_name, account.user.toUtf8().constData());
    if (!account.password.isEmpty())
        dpb->insertString(&status, isc_dpb_password, account.password.toUtf8().constData());
    return dpb;
}

QString errorText(const Firebird::FbException& error) {
    char buffer[2048];
    // qstrnlen keeps the length within the buffer's 2048 bytes.
    util()->formatStatus(buffer, sizeof buffer, error.getStatus());
    // The connection names no character set, so the server's texts (which quote our values) come as
    // Windows-1251 bytes.
    return windows1251::decode(QByteArrayView(buffer, qstrnlen(buffer, sizeof buffer))).trimmed();
}

DatabaseError databaseError(const Firebird::FbException& error) {
    const std::intptr_t* errors = error.getStatus()->getErrors();
    return DatabaseError(databaseReason(errors), errorText(error), refusalOf(errors));
}

} // namespace vornic::fb
