#pragma once

#include <QString>

namespace vornic {

class Database;
class IniFile;
struct Services;

// Connects the program's database. A file, or a server when ISC_USER and ISC_PASSWORD are set, is opened with the
// default account (defaultAccount()). Otherwise a server is logged in to with the operator's own account: the
// password the keyring keeps for the user name last logged in with is tried first; then the login window asks,
// again after each refusal with the server's reason, until the server lets the operator in. The user name goes into
// the settings; the password into the keyring when "Запомнить" is ticked, and out of it when not.
//
// Throws DatabaseError when the database cannot be opened for another reason than a refused login, and Failure when
// the operator gave the login up.
void connectProgramDatabase(Database& database, const QString& databaseName, IniFile& settings,
                            const Services& services);

// The keyring's name for the password of a user on a database.
QString keyringEntry(const QString& user, const QString& databaseName);

} // namespace vornic
