#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringView>

#include <mutex>
#include <optional>

namespace vornic {

// How much goes into the log: a level lets its own lines and the graver ones through; Off writes nothing.
enum class LogLevel { Off, Error, Warning, Info };

// The level an administrator names: "off", "error", "warning" or "info", in any case, blanks around it allowed.
// Nothing for any other text.
std::optional<LogLevel> logLevelNamed(QStringView name);
// The level's name as an administrator gives it: "off", "error", "warning" or "info".
QString logLevelName(LogLevel level);

// The log an administrator reads: one UTF-8 line per event, "YYYY-MM-DD HH:MM:SS LEVEL source: text" in local
// time, each appended and flushed as it comes, from any thread. A file that would grow past its bound is renamed
// ".1", the older ones moving on to ".2" … ".5" and the oldest dropped, and a new one begun. A log that cannot be
// written (a read-only folder, a full disk) is skipped line by line: it never disturbs the program, and a later
// line tries again.
class EventLog final {
public:
    static constexpr qint64 kDefaultBound = 1024 * 1024;
    static constexpr int kOlderFilesKept = 5;

    // path: the log file; its folder is made with the first line written. bound: the size in bytes a file does not
    // pass (a single longer line still gets a file of its own).
    explicit EventLog(QString path, LogLevel level = LogLevel::Info, qint64 bound = kDefaultBound);
    ~EventLog();
    Q_DISABLE_COPY_MOVE(EventLog)

    const QString& path() const { return path_; }
    LogLevel level() const { return level_; }
    bool lets(LogLevel level) const { return level != LogLevel::Off && level <= level_; }

    // Appends the line when the level lets it through. Line breaks of the text become blanks: one event, one line.
    void write(LogLevel level, QStringView source, const QString& text);

    // The line written for an event at the time, with its line end.
    static QByteArray line(const QDateTime& at, LogLevel level, QStringView source, const QString& text);

private:
    bool openLocked();
    void rotateLocked();

    const QString path_;
    const LogLevel level_;
    const qint64 bound_;
    std::mutex mutex_;
    QFile file_;
};

// The log of the whole process: start-up installs the program's before any worker starts and takes it away after
// every worker has ended. Without one, nothing is logged (a test that installs none writes no file).
class InstalledEventLog final {
public:
    explicit InstalledEventLog(EventLog& log);
    ~InstalledEventLog();
    Q_DISABLE_COPY_MOVE(InstalledEventLog)

private:
    EventLog* previous_;
};

// Writes the line into the process's log, when one is installed and its level lets the line through.
void logEvent(LogLevel level, QStringView source, const QString& text);

} // namespace vornic
