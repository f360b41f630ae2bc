#pragma once

#include "db/DatabaseError.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vornic {

// The database file is damaged on the disk: a page of it is not what the engine expects where it reads it. The
// reason says so in the operator's words; a backup cannot be made of it, and a verified backup is the way back.
class DatabaseDamaged final : public DatabaseError {
public:
    DatabaseDamaged(QString reason, QString databaseMessage)
        : DatabaseError(std::move(reason), std::move(databaseMessage)) {}
};

// The damage the engine's failure tells of (the code and argument pairs of IStatus::getErrors(), ending with a
// zero), as a phrase without a leading capital: "файл базы данных повреждён (испорчена страница 213, где хранятся
// картинки показаний)". Empty when it tells of none.
QString damageReason(const std::intptr_t* errors);

// What the engine's online validation found, read from its report.
struct ValidationFindings {
    // The tables with errors, each in the operator's words with the number of errors ("показания и картинки: 2
    // ошибки"); none for a sound database.
    QStringList damaged;
    // The tables it could not lock and passed over, by their names: another connection's transaction has changed
    // them (the program's own keeps a table it changed reserved until it ends). Not checked, so not found damaged.
    QStringList passedOver;
};
ValidationFindings validationFindings(const QStringList& report);

} // namespace vornic
