#pragma once

#include <QList>
#include <QString>

namespace vornic::test {

// Damage done on purpose to a closed database file, as a disk fault would do it, so that the engine meets it.

// Kinds of page in the engine's file, by the byte that begins each page.
enum class PageKind : char { Index = 7, Blob = 8 };

// The numbers of the file's pages of the kind, in order.
QList<qint64> pagesOfKind(const QString& databaseFile, PageKind kind);

// Writes over the page: it no longer says what kind it is, and what it held is gone. False when the file cannot be
// written.
bool damagePage(const QString& databaseFile, qint64 page);

} // namespace vornic::test
