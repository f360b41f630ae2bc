#include "db/DatabaseDamage.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// The codes by which the engine says that a page it read is not what it should be: the file was changed under it
// (a disk fault, a copy of an open file, a crash in the middle of a write).
constexpr ISC_STATUS kDamageCodes[] = {isc_db_corrupt,   isc_page_type_err, isc_badpagtyp,       isc_badpage,
                                       isc_bad_checksum, isc_bug_check,     isc_no_crypt_plugin, isc_decrypt_error};

struct Entry {
    ISC_STATUS code = 0;
    QStringList arguments;
};

std::vector<Entry> entriesOf(const std::intptr_t* v) {
    std::vector<Entry> entries;
    if (!v)
        return entries;
    const auto add = [&](QString argument) {
        if (!entries.empty())
            entries.back().arguments.append(std::move(argument));
    };
    while (*v != isc_arg_end) {
        switch (*v++) {
        case isc_arg_gds:
            entries.push_back({*v++, {}});
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
            add(QString::fromLocal8Bit(reinterpret_cast<const char*>(*v++)));
            break;
        case isc_arg_cstring: {
            const auto length = static_cast<qsizetype>(*v++);
            add(QString::fromLocal8Bit(reinterpret_cast<const char*>(*v++), length));
            break;
        }
        case isc_arg_number:
            add(QString::number(static_cast<qint64>(*v++)));
            break;
        default:
            ++v;
            break;
        }
    }
    return entries;
}

// What a page of that kind holds, as the operator knows the database's content.
QString pageContent(const QString& kind) {
    if (kind == u"blob"_s)
        return u"картинки показаний"_s;
    if (kind == u"data"_s)
        return u"записи таблиц"_s;
    if (kind == u"b-tree"_s || kind == u"index root"_s)
        return u"индексы"_s;
    return {};
}

QString errorsText(int errors) {
    const int last = errors % 10;
    const int lastTwo = errors % 100;
    const QString word = last == 1 && lastTwo != 11                                 ? u"ошибка"_s
                         : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? u"ошибки"_s
                                                                                    : u"ошибок"_s;
    return u"%1 %2"_s.arg(errors).arg(word);
}

QString tableWords(const QString& table) {
    if (table == u"LIST_OBJECTS"_s)
        return u"объекты"_s;
    if (table == u"IMAGE_OBJECT_DATE"_s)
        return u"показания и картинки"_s;
    if (table == u"STATUS_OBJECT"_s)
        return u"журнал обслуживания"_s;
    return u"таблица %1"_s.arg(table);
}

} // namespace

QString damageReason(const std::intptr_t* errors) {
    const std::vector<Entry> entries = entriesOf(errors);
    bool damaged = false;
    for (const Entry& entry : entries)
        damaged = damaged ||
                  std::find(std::begin(kDamageCodes), std::end(kDamageCodes), entry.code) != std::end(kDamageCodes);
    if (!damaged)
        return {};
    const QString reason = u"файл базы данных повреждён"_s;
    for (const Entry& entry : entries) {
        if (entry.code != isc_badpagtyp || entry.arguments.isEmpty())
            continue;
        // "page 213 is of wrong type (expected blob, found unknown (17))"
        const QString content = pageContent(entry.arguments.value(1));
        return content.isEmpty()
                   ? u"%1 (испорчена страница %2)"_s.arg(reason, entry.arguments[0])
                   : u"%1 (испорчена страница %2, где хранятся %3)"_s.arg(reason, entry.arguments[0], content);
    }
    return reason;
}

ValidationFindings validationFindings(const QStringList& report) {
    // "Relation 129 (IMAGE_OBJECT_DATE) : 2 ERRORS found"; a table whose lock could not be had is reported with
    // "Acquire relation lock failed" and counted as one error, though nothing of it was read.
    static const QRegularExpression errorsFound(uR"(Relation \d+ \(([^)]+)\)\s*:\s*(\d+) ERRORS found)"_s);
    ValidationFindings findings;
    bool notLocked = false;
    for (const QString& line : report) {
        if (line.contains(u"Acquire relation lock failed"_s)) {
            notLocked = true;
            continue;
        }
        const QRegularExpressionMatch match = errorsFound.match(line);
        if (!match.hasMatch())
            continue;
        const QString table = match.captured(1).trimmed();
        if (std::exchange(notLocked, false))
            findings.passedOver.append(table);
        else if (match.captured(2).toInt() > 0)
            findings.damaged.append(u"%1: %2"_s.arg(tableWords(table), errorsText(match.captured(2).toInt())));
    }
    return findings;
}

} // namespace vornic
