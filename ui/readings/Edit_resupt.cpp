#include "ui/readings/Edit_resupt.h"

#include "base/DateText.h"
#include "base/ReadingText.h"
#include "base/Services.h"
#include "base/Trimmed.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/MeterReplacementRecord.h"
#include "db/ObjectsTable.h"
#include "db/ReadingsTable.h"
#include "ui/common/DbEdit.h"
#include "ui/common/ErrorReport.h"
#include "ui/common/LockWaitNotice.h"
#include "ui/common/ReadOnlyField.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <utility>

using namespace vornic;

namespace {

const QString kCaptionPrefix = QStringLiteral("Абонент  ");
const QString kNoPictureNumber = QStringLiteral("Нет номера изображения. Обновите базу данных");
const QString kSaved = QStringLiteral("Показания изменены.");
const QString kNotSaved = QStringLiteral("Показания не сохранены.");
const QString kRecognitionBack = QStringLiteral("Установлены первичные показания ");
const QString kReadingMoved =
    QStringLiteral("Список показаний прочитан заново, и открытые показания больше не текущие. Ничего не сохранено: "
                   "откройте показания снова.");
const QString kReplacementSaved = QStringLiteral("Замена счётчика записана.");
const QString kReplacementRemoved = QStringLiteral("Замена счётчика снята.");
const QString kReplacementNotSaved = QStringLiteral("Замена счётчика не записана.");
const QString kNoLastOfOld = QStringLiteral("Укажите последнее показание старого счётчика, снятое при его замене.");
const QString kReadingNotSavedYet =
    QStringLiteral("Показания изменены и не сохранены: сохраните их или отмените изменение, затем запишите замену.");

} // namespace

TForm5::TForm5(WindowContext& context, DataSet& objects, DataSet& readings, QWidget* parent)
    : OpeningDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint),
      context_(context), objects_(objects), readings_(readings) {
    ui.setupUi(this);
    // One reading and its buttons: nothing to show at another size. A larger desktop font widens the design.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    new DbEdit(ui.DBEdit3, readings_, ReadingsTable::kReadings, this);
    new DbEdit(ui.DBEdit2, readings_, ReadingsTable::kDate, this);
    new DbEdit(ui.DBEdit1, readings_, ObjectsTable::kId, this);
    // The date and the object only tell which reading is being corrected.
    setReadOnlyField(ui.DBEdit2);
    setReadOnlyField(ui.DBEdit1);
    connect(ui.Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(ui.Button3, &QPushButton::clicked, this, &TForm5::Button3Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
    connect(ui.Button4, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.ButtonReplace, &QPushButton::clicked, this, &TForm5::ButtonReplaceClick);
    connect(ui.ButtonUnreplace, &QPushButton::clicked, this, &TForm5::ButtonUnreplaceClick);
    // Without this, Enter typed after the old meter's last reading would press the default "Сохранить", which stores
    // nothing when the reading is unchanged, and the replacement would be lost without a word.
    ui.EditOldMeter->installEventFilter(this);
    ui.EditNewMeter->installEventFilter(this);
    // The main window's lists are not read again while the editor is open: that would put another reading under it.
    context_.changes.holdLists();
}

TForm5::~TForm5() {
    // The fields outlive this part of the window: no event of their destruction may reach its filter.
    ui.EditOldMeter->removeEventFilter(this);
    ui.EditNewMeter->removeEventFilter(this);
    context_.changes.releaseLists();
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == ui.EditOldMeter || watched == ui.EditNewMeter)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui.ButtonReplace->click();
            return true;
        }
    }
    return OpeningDialog::eventFilter(watched, event);
}

bool TForm5::onReadingAtOpening() const {
    return hasCurrentReading() && readings_.field(ReadingsTable::kPictureId).asString() == readingAtOpening_;
}

bool TForm5::hasCurrentReading() const {
    return readings_.isOpen() && readings_.currentRow() >= 0;
}

void TForm5::FormActivate() {
    reportFailures([&] {
        const bool hasObject = objects_.isOpen() && objects_.currentRow() >= 0;
        setWindowTitle(kCaptionPrefix + (hasObject ? objects_.field(ObjectsTable::kFio).asString() : QString()));
        textAtOpening_ = ui.DBEdit3->text();
        readingAtOpening_ = hasCurrentReading() ? readings_.field(ReadingsTable::kPictureId).asString() : QString();
        showReplacement();
        // Selected, so that the corrected value is typed over it at once.
        ui.DBEdit3->selectAll();
    });
}

void TForm5::Button1Click() {
    const bool done = reportFailures([&] {
        // Without a current reading there is no picture number either; edit() would then add a row.
        if (!hasCurrentReading() || readings_.field(ReadingsTable::kPictureId).asString().isEmpty()) {
            ui.Label4->setText(kNoPictureNumber);
            return;
        }
        const QString typed = ui.DBEdit3->text();
        if (typed == textAtOpening_)
            return;
        if (!onReadingAtOpening()) {
            context_.services.messages->inform(kReadingMoved);
            return;
        }
        // A value the operator confirms is counted in the reports: it must be a number. An empty field stays
        // allowed, as it always was here; the typed text is kept in the field to be corrected.
        if (!trimmed(typed).isEmpty() && !isReadingNumber(typed)) {
            context_.services.messages->inform(readingNumberRule());
            ui.Label4->setText(kNotSaved);
            return;
        }
        readings_.edit();
        readings_.field(ReadingsTable::kReadings).setValue(typed);
        readings_.field(ReadingsTable::kError).setValue(ReadingsTable::kSetByOperator);
        storeWithLockWaitNotice(this, [&] {
            readings_.post();
            context_.database.commitRetaining();
        });
        ui.Label4->setText(kSaved);
    });
    // The error report has said why; the status line must not go on telling of an earlier save.
    if (!done)
        ui.Label4->setText(kNotSaved);
}

void TForm5::Button3Click() {
    const bool done = reportFailures([&] {
        if (hasCurrentReading() && !onReadingAtOpening()) {
            context_.services.messages->inform(kReadingMoved);
            return;
        }
        if (hasCurrentReading()) {
            const Field recognition = readings_.field(ReadingsTable::kRecognition);
            readings_.edit();
            readings_.field(ReadingsTable::kReadings)
                .setValue(recognition.isNull() ? QVariant() : QVariant(recognition.asString()));
            readings_.field(ReadingsTable::kError).setValue(ReadingsTable::kDoubtful);
            storeWithLockWaitNotice(this, [&] {
                readings_.post();
                context_.database.commitRetaining();
            });
        }
        ui.Label4->setText(kRecognitionBack);
    });
    if (!done)
        ui.Label4->setText(kNotSaved);
}

void TForm5::Button2Click() {
    reportFailures([&] {
        if (!hasCurrentReading())
            return;
        if (!onReadingAtOpening()) {
            context_.services.messages->inform(kReadingMoved);
            return;
        }
        // The deletion stays pending in the shared transaction until its next commit.
        storeWithLockWaitNotice(this, [&] { readings_.remove(); });
        close();
    });
}

void TForm5::showReplacement() {
    const bool marked = hasMeterReplacement(readings_);
    ui.EditOldMeter->setText(marked ? readings_.field(ReadingsTable::kOldMeterReading).asString().trimmed()
                                    : QString());
    ui.EditNewMeter->setText(marked ? readings_.field(ReadingsTable::kNewMeterNumber).asString().trimmed() : QString());
    ui.Label7->setText(marked ? QStringLiteral("С этих показаний начат новый счётчик.")
                              : QStringLiteral("Если с этих показаний начат новый счётчик:"));
    ui.ButtonReplace->setEnabled(hasCurrentReading());
    ui.ButtonUnreplace->setEnabled(marked);
}

bool TForm5::replacementCanBeStored() {
    if (!hasCurrentReading() || readings_.field(ReadingsTable::kPictureId).asString().isEmpty()) {
        ui.Label4->setText(kNoPictureNumber);
        return false;
    }
    if (!onReadingAtOpening()) {
        context_.services.messages->inform(kReadingMoved);
        return false;
    }
    // The mark is stored with the row: a typed value would go with it, unchecked and not marked as the operator's.
    if (readings_.isModified()) {
        context_.services.messages->inform(kReadingNotSavedYet);
        ui.Label4->setText(kReplacementNotSaved);
        return false;
    }
    return true;
}

bool TForm5::lastOfOldAccepted(const QString& lastOfOld) {
    // A number the meter cannot show would count as consumed in every report.
    if (const QString refusal = lastOfOldRefusal(readings_, lastOfOld); !refusal.isEmpty()) {
        context_.services.messages->inform(refusal);
        return false;
    }
    // Below the meter's own reading before, it ran back or was misread: a slip of the operator's more likely than
    // not, yet a counter may have passed its capacity on the way out.
    const std::optional<EarlierReading> before = readingBefore(readings_);
    const std::optional<double> last = numericReading(lastOfOld);
    if (before && last && *last < before->value)
        return context_.services.messages->ask(
            QStringLiteral("Последнее показание старого счётчика %1 меньше его показаний %2 от %3. Всё равно "
                           "записать замену?")
                .arg(trimmed(lastOfOld), before->text, dateTimeText(before->at)));
    return true;
}

void TForm5::ButtonReplaceClick() {
    const bool done = reportFailures([&] {
        if (!replacementCanBeStored())
            return;
        const QString lastOfOld = ui.EditOldMeter->text();
        if (trimmed(lastOfOld).isEmpty() || !isReadingNumber(lastOfOld)) {
            context_.services.messages->inform(trimmed(lastOfOld).isEmpty() ? kNoLastOfOld : readingNumberRule());
            ui.Label4->setText(kReplacementNotSaved);
            ui.EditOldMeter->setFocus();
            return;
        }
        if (!lastOfOldAccepted(lastOfOld)) {
            ui.Label4->setText(kReplacementNotSaved);
            ui.EditOldMeter->setFocus();
            return;
        }
        storeWithLockWaitNotice(this, [&] {
            recordMeterReplacement(readings_, lastOfOld, ui.EditNewMeter->text());
            context_.database.commitRetaining();
        });
        showReplacement();
        ui.Label4->setText(kReplacementSaved);
    });
    if (!done) {
        reportFailures([&] { readings_.cancel(); });
        ui.Label4->setText(kReplacementNotSaved);
    }
}

void TForm5::ButtonUnreplaceClick() {
    const bool done = reportFailures([&] {
        if (!replacementCanBeStored() || !hasMeterReplacement(readings_))
            return;
        storeWithLockWaitNotice(this, [&] {
            removeMeterReplacement(readings_);
            context_.database.commitRetaining();
        });
        showReplacement();
        ui.Label4->setText(kReplacementRemoved);
    });
    if (!done) {
        reportFailures([&] { readings_.cancel(); });
        ui.Label4->setText(kReplacementNotSaved);
    }
}

void TForm5::FormClose() {
    // Typed input that was not saved must not reach the database when the main window's list moves on.
    reportFailures([&] { readings_.cancel(); });
}
