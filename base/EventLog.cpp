#include "base/EventLog.h"

#include "base/OperatorFiles.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

std::atomic<EventLog*> installedLog{nullptr};

QLatin1StringView levelWord(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "ERROR"_L1;
    case LogLevel::Warning:
        return "WARNING"_L1;
    case LogLevel::Info:
    case LogLevel::Off:
        break;
    }
    return "INFO"_L1;
}

QString olderFile(const QString& path, int number) {
    return path + u'.' + QString::number(number);
}

} // namespace

std::optional<LogLevel> logLevelNamed(QStringView name) {
    const QStringView word = name.trimmed();
    for (const LogLevel level : {LogLevel::Off, LogLevel::Error, LogLevel::Warning, LogLevel::Info})
        if (word.compare(logLevelName(level), Qt::CaseInsensitive) == 0)
            return level;
    return std::nullopt;
}

QString logLevelName(LogLevel level) {
    return level == LogLevel::Off ? u"off"_s : QString(levelWord(level)).toLower();
}

EventLog::EventLog(QString path, LogLevel level, qint64 bound)
    : path_(std::move(path)), level_(level), bound_(bound), file_(path_) {}

EventLog::~EventLog() = default;

QByteArray EventLog::line(const QDateTime& at, LogLevel level, QStringView source, const QString& text) {
    QString oneLine = text;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    QString line = at.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    line.append(u' ').append(levelWord(level)).append(u' ').append(source).append(u": "_s);
    line.append(oneLine.trimmed()).append(u'\n');
    return line.toUtf8();
}

void EventLog::write(LogLevel level, QStringView source, const QString& text) {
    if (!lets(level))
        return;
    const QByteArray bytes = line(QDateTime::currentDateTime(), level, source, text);
    const std::lock_guard lock(mutex_);
    if (!file_.isOpen() && !openLocked())
        return;
    // The size is the file's own, so that a file left by an earlier run is bounded too.
    if (file_.size() > 0 && file_.size() + bytes.size() > bound_) {
        rotateLocked();
        if (!openLocked())
            return;
    }
    // A line not written whole (a full disk) closes the file: the next line opens it again and tries once more.
    if (file_.write(bytes) != bytes.size() || !file_.flush())
        file_.close();
}

bool EventLog::openLocked() {
    // The log names subscribers: a new one is made readable by the account (or the database's group) alone, and
    // one left by an earlier version, with its older files, is given the same access.
    const FileAccess access = operatorsFileAccess();
    makeFolderWithAccess(QFileInfo(path_).absolutePath(), access);
    if (!createWithAccess(file_, access, QIODevice::WriteOnly | QIODevice::Append)) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        giveAccess(file_, access);
    }
    for (int number = 1; number <= kOlderFilesKept; ++number)
        if (QFileInfo::exists(olderFile(path_, number)))
            giveAccess(olderFile(path_, number), access);
    return true;
}

void EventLog::rotateLocked() {
    file_.close();
    QFile::remove(olderFile(path_, kOlderFilesKept));
    for (int number = kOlderFilesKept - 1; number >= 1; --number)
        QFile::rename(olderFile(path_, number), olderFile(path_, number + 1));
    QFile::rename(path_, olderFile(path_, 1));
}

InstalledEventLog::InstalledEventLog(EventLog& log) : previous_(installedLog.exchange(&log)) {}

InstalledEventLog::~InstalledEventLog() {
    installedLog.store(previous_);
}

void logEvent(LogLevel level, QStringView source, const QString& text) {
    if (EventLog* log = installedLog.load())
        log->write(level, source, text);
}

} // namespace vornic
