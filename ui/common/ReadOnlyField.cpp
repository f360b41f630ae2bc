#include "ui/common/ReadOnlyField.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vornic {
namespace {

void showAsReadOnly(QWidget* field, bool readOnly) {
    // A click still reaches it, to select and copy; Tab passes it by, as it passed by the disabled field.
    field->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    if (!readOnly) {
        // An empty palette gives the field back the one it inherits.
        field->setPalette(QPalette());
        return;
    }
    QPalette palette = field->parentWidget() ? field->parentWidget()->palette() : field->palette();
    // Only the groups of an enabled field: a field inside a disabled window greys with the rest of it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        palette.setColor(group, QPalette::Text, palette.color(group, QPalette::WindowText));
    }
    field->setPalette(palette);
}

} // namespace

void setReadOnlyField(QLineEdit* field, bool readOnly) {
    field->setReadOnly(readOnly);
    showAsReadOnly(field, readOnly);
}

void setReadOnlyField(QPlainTextEdit* field, bool readOnly) {
    field->setReadOnly(readOnly);
    showAsReadOnly(field, readOnly);
}

} // namespace vornic
