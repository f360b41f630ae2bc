#pragma once

#include "base/Settings.h"
#include <QDateTime>
#include <QList>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace vornic {

class Database;
class IniFile;

// Readings that their own object's history makes implausible: a confident misreading that the server did not
// doubt (a dial read as 17903 between 12899 and 12910), a meter that seems to run backwards, a text that is no
// number, a reading dated more than a day after it reached the database (a scanner whose clock runs ahead, whose
// reading would otherwise head every list, newest first, for good). Readings the operator has set or confirmed are
// history, never listed. A replaced meter's first reading starts the new meter's history, and a counter passing its
// capacity at the usual rise is no fall (reports/MeterHistory).

// How many times the usual daily rise a rise may be before it is doubted (base/Settings.h).
double implausibleFactor(const IniFile& settings);
inline double defaultImplausibleFactor() {
    return settings::implausibleFactor().defaultValue;
}

// One stored reading as the history pass reads it.
struct HistoryReading {
    int object = 0;
    QDateTime at;
    QString id;   // ID_IMAG, the picture number
    QString text; // READINGS as stored
    int error = 0;
    QString recognition;       // RECOGNITION, whose digits tell the counter's capacity
    QString oldMeterReading;   // set on a new meter's first reading: the removed meter's last one
    double objectCapacity = 0; // the object's own counter capacity where the operator set one (capacityOfDigits)
    // When the reading reached the database, in the same wall-clock terms as its own time; invalid: not known, and
    // its time is not judged against it.
    QDateTime receivedAt{};

    // Its counter's capacity: the object's own, else told by the recognised digits.
    double capacity() const;
};

// A listed reading with what makes it implausible, in the operator's words.
struct ImplausibleReading {
    int object = 0;
    QString id;
    QDateTime at;
    QString value;                  // as stored
    std::optional<double> previous; // the object's numeric reading before it, when there is one
    QString reason;
    QString fio; // the object's name and scanner, filled in by the database pass
    QString scanner;
};

// Judges one object's readings, oldest first. A new object starts with a fresh judge.
class ImplausibleReadingJudge final {
public:
    explicit ImplausibleReadingJudge(double factor = defaultImplausibleFactor()) : factor_(factor) {}

    // The reading's verdict; what is not listed becomes the history later readings are judged by.
    std::optional<ImplausibleReading> judge(const HistoryReading& reading);

private:
    struct Numeric {
        double value;
        qint64 day;      // Julian day
        double capacity; // of its counter; 0 unknown
    };
    struct DailyRise {
        qint64 day; // of the later reading of the pair
        double perDay;
    };

    std::optional<QString> objection(double value, qint64 day, const Numeric& previous);
    std::optional<double> usualDailyRise(qint64 day);
    bool passesCapacity(double value, qint64 day, const Numeric& previous);
    void accept(const Numeric& reading);

    double factor_;
    std::optional<Numeric> previous_; // the last numeric reading, listed or not
    bool previousListed_ = false;
    std::optional<Numeric> accepted_; // the last numeric reading that was not listed
    bool newMeterPending_ = false;    // a new meter was recorded on a reading without a number: it starts at the next
    std::deque<DailyRise> rises_;     // between accepted readings, within the look-back window
    std::vector<double> sortedRises_; // the same rises, by size, for their median
};

// Judges readings given ordered by object, then by time.
class ImplausibleReadingsPass final {
public:
    explicit ImplausibleReadingsPass(double factor = defaultImplausibleFactor()) : factor_(factor) {}
    std::optional<ImplausibleReading> judge(const HistoryReading& reading);

private:
    double factor_;
    std::optional<int> object_;
    ImplausibleReadingJudge judge_;
};

// The implausible readings of every object, or of one, newest first, with the objects' names and scanners;
// readings of an object the directory no longer holds are left out. One ordered pass over the readings. A reading
// stored before the database kept the time readings arrive is judged against listedAt, the time the list is made.
QList<ImplausibleReading> findImplausibleReadings(Database& database, double factor,
                                                  std::optional<int> object = std::nullopt,
                                                  const QDateTime& listedAt = QDateTime::currentDateTime());

} // namespace vornic
