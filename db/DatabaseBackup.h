#pragma once

#include "db/Database.h"
#include "db/DatabaseDamage.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vornic {

// Backups of a database file made and restored by the engine's own backup service, on a service attachment of
// their own: the engine reads the database in one snapshot while the program goes on working on it, so a copy of
// the open file (which may be halfway through a page write) is never taken.

// A line the service reports as it works ("gbak:writing data for table IMAGE_OBJECT_DATE"), for progress.
using ServiceLine = std::function<void(const QString& line)>;

// How many objects, readings and journal entries a database holds: what a backup must bring back.
struct TableCounts {
    qint64 objects = 0;
    qint64 readings = 0;
    qint64 journal = 0;
    bool operator==(const TableCounts&) const = default;
};

// Writes a backup of databaseFile into backupFile, which is new or empty (made beforehand with the access the backup
// is to have: the service writes into it as it finds it), and returns the rows of each table it
// holds: the database's at the moment the backup began, as the service counted them. Throws DatabaseError with
// the engine's reason when the service refuses or fails, DatabaseDamaged when the database file is damaged.
TableCounts backupDatabase(const QString& databaseFile, const QString& backupFile, const DatabaseAccount& account,
                           const ServiceLine& line = {});

// Makes databaseFile, which must not exist, from backupFile. Throws DatabaseError when the backup is damaged,
// made by a newer engine, or the disk refuses the file; what the failed restore began is the caller's to remove.
void restoreDatabase(const QString& backupFile, const QString& databaseFile, const DatabaseAccount& account,
                     const ServiceLine& line = {});

// Runs the engine's online validation of the database's tables and indexes, on a service attachment of its own,
// while the program works on; returns what it found (validationFindings). While a table is validated, changes of
// it wait; a table another connection's transaction has changed is waited for a second, then passed over.
ValidationFindings validateDatabase(const QString& databaseFile, const DatabaseAccount& account,
                                    const ServiceLine& line = {});

TableCounts tableCounts(Database& database);

} // namespace vornic
