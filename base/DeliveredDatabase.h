#pragma once

#include <QString>
#include <QStringList>

namespace vornic {

// Where the empty database delivered with the program may be, in the order looked at, for a program in
// programFolder: first share/vornic-client/ in that folder itself, where the build makes it beside the client it
// builds, so that a client started from a build folder takes its own build's database rather than an installed
// package's; then <prefix>/share/vornic-client/ for a program in <prefix>/bin/, where the package puts it beside
// its schema script.
QStringList deliveredDatabaseCandidates(const QString& programFolder);

// The first of the candidates that is a file; the package's place when none is.
QString deliveredDatabaseFileFor(const QString& programFolder);

// The same for this process.
QString deliveredDatabaseFile();

// What an installer would have done on a workstation: when the database to open is the data folder's own and the
// folder has none yet, the delivered one is copied there. Nothing is done when "BD_path", in the account's settings
// or the workstation's, names a database (a
// missing one is the operator's to mend, and the connection message says so), when the data folder holds a
// database already, or when no delivered database is found. The copy appears under its name only once complete,
// so a start cut short never leaves a half file that a later start would take for a database.
//
// True when a copy was made. Throws Failure, with the reason, when it could not be.
bool provideDeliveredDatabase(const QString& dataFolder, const QString& deliveredFile);

} // namespace vornic
