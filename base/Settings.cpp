/*
 * Reads and writes typed settings through an IniFile and spells out every section, key, default
 * and bound the client uses. Each accessor in the settings namespace returns a fresh descriptor.
 * The readSetting and writeSetting overloads take a descriptor and pass its section and key to the
 * IniFile, applying bounds only when reading. allSettings turns the same descriptors into rows of
 * text, so the table always matches what the program reads.
 */
#include "base/Settings.h"

#include "base/IniFile.h"
#include "base/ReadingText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vornic {

// The default goes to the IniFile, which decides when to return it; no bounds apply to text.
QString readSetting(const IniFile& settings, const TextSetting& setting) {
    return settings.readString(setting.section, setting.key, setting.defaultValue);
}

// A value below the minimum gives the default, not the minimum, while one above the maximum is cut
// down to it. For parallelRequests (default 8, bounds 1 to 16), 0 reads as 8 and 40 reads as 16.
int readSetting(const IniFile& settings, const IntegerSetting& setting) {
    const int value = settings.readInteger(setting.section, setting.key, setting.defaultValue);
    if (value < setting.minimum)
        return setting.defaultValue;
    return std::min(value, setting.maximum);
}

// The key is read as text with an empty default and parsed by numericReading. A text that does not
// parse, or a value not strictly above `above`, gives the default. For implausibleFactor (5, above
// 1), a value parsed as 1 reads as 5, and one parsed as 3 reads as 3.
double readSetting(const IniFile& settings, const DecimalSetting& setting) {
    const std::optional<double> value = numericReading(settings.readString(setting.section, setting.key, QString()));
    return value && *value > setting.above ? *value : setting.defaultValue;
}

// An invalid QDate is the fallback, since DateSetting carries no default of its own.
QDate readSetting(const IniFile& settings, const DateSetting& setting) {
    return settings.readDate(setting.section, setting.key, QDate());
}

// The value is written as given: minimum and maximum are not checked here and only take effect
// when it is read back.
void writeSetting(IniFile& settings, const IntegerSetting& setting, int value) {
    settings.writeInteger(setting.section, setting.key, value);
}

void writeSetting(IniFile& settings, const TextSetting& setting, const QString& value) {
    settings.writeString(setting.section, setting.key, value);
}

void writeSetting(IniFile& settings, const DateSetting& setting, QDate value) {
    settings.writeDate(setting.section, setting.key, value);
}

namespace settings {

TextSetting databasePath() {
    return {u"BD"_s, u"BD_path"_s, u"0"_s};
}

TextSetting databaseUser() {
    return {u"BD"_s, u"user"_s, QString()};
}

TextSetting serverAddress() {
    return {u"Edit_link"_s, u"link"_s, u"0"_s};
}

TextSetting authorityFile() {
    return {u"Edit_link"_s, u"ca_file"_s, QString()};
}

// The braces fill defaultValue and minimum and leave maximum at INT_MAX, so any timeout of at
// least 1 is accepted.
IntegerSetting connectTimeout() {
    return {u"Download"_s, u"connect_timeout"_s, 15, 1};
}

IntegerSetting stallTimeout() {
    return {u"Download"_s, u"stall_timeout"_s, 30, 1};
}

IntegerSetting requestTimeout() {
    // Long enough for the largest answer at a slow line's pace; a transfer that keeps trickling in ends anyway.
    return {u"Download"_s, u"request_timeout"_s, 300, 1};
}

IntegerSetting parallelRequests() {
    return {u"Download"_s, u"parallel"_s, 8, 1, 16};
}

DecimalSetting implausibleFactor() {
    // A factor of 1 or less would doubt an ordinary day; such a value is a slip of the pen.
    return {u"Implausible"_s, u"factor"_s, 5, 1};
}

IntegerSetting updatesEnabled() {
    return {u"Update"_s, u"enabled"_s, 1, 0, 1};
}

TextSetting backupFolder() {
    return {u"Backup"_s, u"folder"_s, u"Backup"_s};
}

IntegerSetting backupsKept() {
    return {u"Backup"_s, u"keep"_s, 14, 1, 1000};
}

IntegerSetting backupsEnabled() {
    return {u"Backup"_s, u"enabled"_s, 1, 0, 1};
}

TextSetting logLevel() {
    return {u"Log"_s, u"level"_s, u"info"_s};
}

IntegerSetting silentDays() {
    // With only a default given, minimum and maximum stay at INT_MIN and INT_MAX, so any whole
    // number in the file is taken as it is. The same holds for the other Maintenance limits and
    // for windowState.
    return {u"Maintenance"_s, u"silent_days"_s, 3};
}

IntegerSetting batteryLevel() {
    return {u"Maintenance"_s, u"battery_level"_s, 10};
}

IntegerSetting batteryWarningDays() {
    return {u"Maintenance"_s, u"battery_warning_days"_s, 30};
}

IntegerSetting batteryChangeRise() {
    return {u"Maintenance"_s, u"battery_change_rise"_s, 20};
}

IntegerSetting weakSignal() {
    return {u"Maintenance"_s, u"weak_signal"_s, 10};
}

IntegerSetting trendDays() {
    return {u"Maintenance"_s, u"trend_days"_s, 30};
}

IntegerSetting downloadDepth() {
    return {u"TForm2"_s, u"Edit1"_s, 0};
}

DateSetting consumptionReportStart() {
    return {u"expense_reports"_s, u"DateTimePicker1"_s};
}

DateSetting subscriberReportStart() {
    return {u"Edits_generate_reports"_s, u"DateTimePicker1"_s};
}

DateSetting unpolledObjectsStart() {
    return {u"TForm10"_s, u"DateTimePicker1"_s};
}

QString mainWindowSection() {
    return u"TForm1"_s;
}

QString directoryWindowSection() {
    return u"TForm4"_s;
}

QString reviewWindowSection() {
    return u"TForm11"_s;
}

QString implausibleWindowSection() {
    return u"TForm14"_s;
}

// A minimum of 0 makes a negative width read as the default 0.
IntegerSetting windowWidth(const QString& window) {
    return {window, u"FWidth"_s, 0, 0};
}

IntegerSetting windowHeight(const QString& window) {
    return {window, u"FHeight"_s, 0, 0};
}

IntegerSetting windowState(const QString& window) {
    return {window, u"FWState"_s, 0};
}

// The key joins grid and field with an underscore: grid "DBGrid1" and field "FIO" give the key
// "DBGrid1_FIO".
IntegerSetting columnWidth(const QString& window, const QString& grid, const QString& field) {
    return {window, grid + u'_' + field, 0, 0};
}

IntegerSetting panelWidth(const QString& window, const QString& panel) {
    return {window, panel, 0, 0};
}

namespace {

// INT_MIN and INT_MAX mean no bound, because they are IntegerSetting's own member defaults.
// updatesEnabled gives "0 to 1", connectTimeout gives "at least 1", and silentDays gives an empty
// text.
QString boundsText(const IntegerSetting& setting) {
    const bool low = setting.minimum != INT_MIN;
    const bool high = setting.maximum != INT_MAX;
    if (low && high)
        return u"%1 to %2"_s.arg(setting.minimum).arg(setting.maximum);
    if (low)
        return u"at least %1"_s.arg(setting.minimum);
    return high ? u"at most %1"_s.arg(setting.maximum) : QString();
}

SettingRow row(const TextSetting& setting) {
    return {setting.section, setting.key, setting.defaultValue, QString()};
}

SettingRow row(const IntegerSetting& setting) {
    return {setting.section, setting.key, QString::number(setting.defaultValue), boundsText(setting)};
}

SettingRow row(const DecimalSetting& setting) {
    return {setting.section, setting.key, QString::number(setting.defaultValue), u"above %1"_s.arg(setting.above)};
}

// A date setting has neither a default in the file nor bounds, so both texts stay empty.
SettingRow row(const DateSetting& setting) {
    return {setting.section, setting.key, QString(), QString()};
}

} // namespace

QList<SettingRow> allSettings() {
    // With this placeholder, a column row's key comes out as "DBGrid1_<field>", one row standing
    // for every column of that list.
    const QString field = u"<field>"_s;
    QList<SettingRow> rows = {
        row(databasePath()),
        row(databaseUser()),
        row(serverAddress()),
        row(authorityFile()),
        row(connectTimeout()),
        row(stallTimeout()),
        row(requestTimeout()),
        row(parallelRequests()),
        row(implausibleFactor()),
        row(silentDays()),
        row(batteryLevel()),
        row(batteryWarningDays()),
        row(batteryChangeRise()),
        row(weakSignal()),
        row(trendDays()),
        row(updatesEnabled()),
        row(backupFolder()),
        row(backupsKept()),
        row(backupsEnabled()),
        row(logLevel()),
        row(downloadDepth()),
        row(consumptionReportStart()),
        row(subscriberReportStart()),
        row(unpolledObjectsStart()),
        row(panelWidth(mainWindowSection(), u"Panel2"_s)),
        row(columnWidth(mainWindowSection(), u"DBGrid1"_s, field)),
        row(panelWidth(mainWindowSection(), u"DBGrid2"_s)),
        row(columnWidth(mainWindowSection(), u"DBGrid2"_s, field)),
    };
    // Each of the other three windows adds the same four rows: width, height, state and the column
    // key of DBGrid1. That puts twelve rows after the twenty-eight listed above, forty in all.
    for (const QString& window : {directoryWindowSection(), reviewWindowSection(), implausibleWindowSection()})
        rows += {row(windowWidth(window)), row(windowHeight(window)), row(windowState(window)),
                 row(columnWidth(window, u"DBGrid1"_s, field))};
    return rows;
}

} // namespace settings
} // namespace vornic
