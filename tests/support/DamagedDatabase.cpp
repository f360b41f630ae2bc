#include "support/DamagedDatabase.h"

#include <QFile>

namespace vornic::test {
namespace {

// The page size is the 16-bit number at byte 16 of the header page.
qint64 pageSizeOf(QFile& file) {
    file.seek(0);
    const QByteArray header = file.read(18);
    if (header.size() < 18)
        return 0;
    return static_cast<unsigned char>(header[16]) | (static_cast<unsigned char>(header[17]) << 8);
}

} // namespace

QList<qint64> pagesOfKind(const QString& databaseFile, PageKind kind) {
    QList<qint64> pages;
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadOnly))
        return pages;
    const qint64 pageSize = pageSizeOf(file);
    for (qint64 page = 1; pageSize > 0 && (page + 1) * pageSize <= file.size(); ++page) {
        file.seek(page * pageSize);
        if (file.read(1) == QByteArray(1, static_cast<char>(kind)))
            pages.append(page);
    }
    return pages;
}

bool damagePage(const QString& databaseFile, qint64 page) {
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 pageSize = pageSizeOf(file);
    // A kind no page has, no flags, and bytes that mean nothing where the page's content was.
    const QByteArray damaged = QByteArray(1, char(0x11)) + QByteArray(1, 0) + QByteArray(pageSize - 2, char(0xA5));
    return pageSize > 0 && file.seek(page * pageSize) && file.write(damaged) == damaged.size();
}

} // namespace vornic::test
