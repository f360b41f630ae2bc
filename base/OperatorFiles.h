#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace vornic {

// Who besides the account may read a file the program writes that holds operators' data (a backup and its note,
// a restored database, a report, the log): every subscriber's name and address is in them. Nobody (mode 0600),
// or the members of the group an administrator gave the database to share it (mode 0640 with that group).
struct FileAccess {
    std::optional<unsigned> group; // a group id; none: the account alone

    unsigned mode() const { return group ? 0640 : 0600; }
    unsigned folderMode() const { return group ? 0750 : 0700; }
    bool operator==(const FileAccess&) const = default;
};

// The access the database file asks for: its group, when that is not the account's own primary group and may read
// the file; otherwise the account alone (a database on a server, or no file at all, too).
FileAccess fileAccessOf(const QString& databaseFile);

// The process's access for the files that belong to no database (the log, reports): start-up sets the database's
// once the database is chosen; the account alone until then.
FileAccess operatorsFileAccess();
void setOperatorsFileAccess(const FileAccess& access);

// Makes a new file for writing, which must not exist yet, with the access from its creation on: it is made readable
// by the account alone and handed to the group, if any, before anything is written, so that at no moment another
// account can open it. False, with the file's errorString(), when it cannot be made.
bool createWithAccess(QFile& file, const FileAccess& access, QIODevice::OpenMode mode = QIODevice::WriteOnly);

// Gives an open file, or a file by its name, the access: for files the database engine makes itself in a folder no
// other account can enter, and for files left by earlier versions. False when the file is not the account's.
bool giveAccess(QFile& file, const FileAccess& access);
bool giveAccess(const QString& path, const FileAccess& access);

// Makes the folder (and those above it) when it is missing; the folder made gets the access (0700, or 0750 with
// the group), a folder that is there already is left as its administrator made it. False when it cannot be made.
bool makeFolderWithAccess(const QString& path, const FileAccess& access);

// Writes the bytes into the file, replacing one of that name: written under a temporary name beside it with the
// access from its creation, then put in its place, so that a failed write leaves an earlier file whole. Where no
// file can be made beside it (a file the account may write in a folder it may not), it is written in place and
// given the access. Throws Failure naming the file and the file system's reason.
void writeFileWithAccess(const QString& path, const QByteArray& bytes, const FileAccess& access);

} // namespace vornic
