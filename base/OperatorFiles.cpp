/*
 * Gives files that hold operators' data either owner-only access or group-readable access from the
 * moment they exist. fileAccessOf derives that access from the database file's group. The
 * process-wide value is kept under a mutex, so any thread may read it through operatorsFileAccess
 * while start-up sets it. createWithAccess, makeFolderWithAccess and writeFileWithAccess first
 * make their file or folder closed to everyone else, then hand it on through settle, directly or
 * via giveAccess. settle tries the group change before widening the mode.
 */
#include "base/OperatorFiles.h"

#include "base/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// Guards processAccess, which has no group, and so means the account alone, until
// setOperatorsFileAccess is called.
std::mutex accessMutex;
FileAccess processAccess;

// The group first: a file handed to a group it cannot be given stays the account's alone.
template <typename Chown, typename Chmod> bool settle(const FileAccess& access, Chown chown, Chmod chmod) {
    if (access.group && chown(static_cast<gid_t>(*access.group)) == 0)
        return chmod(static_cast<mode_t>(access.mode())) == 0;
    // Reached with no group or with a refused chown, so a file gets 0640 only when it really
    // belongs to the group; otherwise it gets 0600.
    return chmod(static_cast<mode_t>(FileAccess{}.mode())) == 0;
}

} // namespace

FileAccess fileAccessOf(const QString& databaseFile) {
    struct stat database {};
    if (::stat(QFile::encodeName(databaseFile).constData(), &database) != 0 || !S_ISREG(database.st_mode))
        return {};
    // A database in the account's own primary group, or one that its group may not read, shares
    // nothing: for example, mode 0600 with any group gives the account alone.
    if (database.st_gid == ::getgid() || (database.st_mode & S_IRGRP) == 0)
        return {};
    return {static_cast<unsigned>(database.st_gid)};
}

FileAccess operatorsFileAccess() {
    const std::lock_guard lock(accessMutex);
    return processAccess;
}

void setOperatorsFileAccess(const FileAccess& access) {
    const std::lock_guard lock(accessMutex);
    processAccess = access;
}

bool createWithAccess(QFile& file, const FileAccess& access, QIODevice::OpenMode mode) {
    // Made readable and writable by the account alone (the umask can only take from that), then handed on.
    if (!file.open(mode | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    giveAccess(file, access);
    return true;
}

bool giveAccess(QFile& file, const FileAccess& access) {
    // A QFile that is not open has handle -1, so nothing is changed and false is returned.
    const int descriptor = file.handle();
    if (descriptor < 0)
        return false;
    return settle(
        access, [&](gid_t group) { return ::fchown(descriptor, static_cast<uid_t>(-1), group); },
        [&](mode_t mode) { return ::fchmod(descriptor, mode); });
}

bool giveAccess(const QString& path, const FileAccess& access) {
    const QByteArray name = QFile::encodeName(path);
    return settle(
        access, [&](gid_t group) { return ::chown(name.constData(), static_cast<uid_t>(-1), group); },
        [&](mode_t mode) { return ::chmod(name.constData(), mode); });
}

bool makeFolderWithAccess(const QString& path, const FileAccess& access) {
    if (QFileInfo(path).isDir())
        return true;
    const QString above = QFileInfo(path).absolutePath();
    // mkpath makes only the folders above with default modes; the last folder itself is made by
    // mkdir below at 0700, so it is never wider for a moment.
    if (!QDir().mkpath(above))
        return false;
    // The folder is made closed to everyone else, then opened to the group.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(path).isDir();
    const QByteArray name = QFile::encodeName(path);
    settle(
        access, [&](gid_t group) { return ::chown(name.constData(), static_cast<uid_t>(-1), group); },
        [&](mode_t) { return ::chmod(name.constData(), static_cast<mode_t>(access.folderMode())); });
    return true;
}

void writeFileWithAccess(const QString& path, const QByteArray& bytes, const FileAccess& access) {
    // The suffix is made unique in the same folder, so the rename below stays on one file system
    // and replaces the target in one step.
    QTemporaryFile aside(path + u".XXXXXX"_s); // made readable by the account alone
    if (aside.open()) {
        giveAccess(aside, access);
        // The fsync before the rename keeps the new name from pointing at contents not yet on disk
        // after a crash.
        if (aside.write(bytes) != bytes.size() || !aside.flush() || ::fsync(aside.handle()) != 0)
            throw Failure(u"Не удалось записать файл %1: %2"_s.arg(path, aside.errorString()));
        aside.close();
        if (std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
            throw Failure(u"Не удалось записать файл %1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno))));
        // The file now lives under path, and this stops the destructor from trying to remove it.
        aside.setAutoRemove(false);
        return;
    }
    QFile file(path);
    // ExistingOnly means this path only rewrites a file that is already there; a missing one
    // throws.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        throw Failure(u"Не удалось создать файл %1: %2"_s.arg(path, file.errorString()));
    giveAccess(file, access);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(u"Не удалось записать файл %1: %2"_s.arg(path, file.errorString()));
}

} // namespace vornic
