#pragma once

#include "db/DatabaseError.h"

#include <QString>

#include <cstdint>

namespace vornic {

// Why the database refused a statement or a connection, in words an operator understands, read from a status
// vector (the code and argument pairs of IStatus::getErrors(), ending with a zero).
//
// The result is a phrase without a leading capital or a closing full stop, so that it reads both on a line of its
// own and after a lead-in such as "Изменение не сохранено: ". A cause it does not know gives a general phrase:
// the database's own message, which goes along with it, says the rest.
QString databaseReason(const std::intptr_t* errors);

// What the database refused, where it tells more than the statement's failure (DatabaseError::Refusal).
DatabaseError::Refusal refusalOf(const std::intptr_t* errors);

// A change the database refused, for the operator: the lead ("Изменение не сохранено: "), then the reason and the
// database's message. When another operator holds the row, the reason says all an operator can act on: the
// database's message goes into the log instead.
DatabaseError refusedChange(const QString& lead, const DatabaseError& error);

// The reason for a login that a database server refused: the user name or the password is wrong.
QString refusedLoginReason();

// The reason for a connection to a database server that broke during the session. Nothing reaches the database
// over it any more, and the program cannot go on without one.
QString lostConnectionReason();
// Whether a reason, alone or after a lead-in, is that one.
bool tellsOfLostConnection(const QString& reason);

} // namespace vornic
