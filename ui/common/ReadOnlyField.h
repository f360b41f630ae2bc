#pragma once

class QLineEdit;
class QPlainTextEdit;

namespace vornic {

// A field that shows a value the operator is not to change here. It is read-only rather than disabled, so that
// its text can still be selected and copied, and it is drawn on the window's colour with the window's text colour:
// plainly not a field to type into, yet as readable as any label. Switched off, the field takes the look of every
// other input again.
void setReadOnlyField(QLineEdit* field, bool readOnly = true);
void setReadOnlyField(QPlainTextEdit* field, bool readOnly = true);

} // namespace vornic
