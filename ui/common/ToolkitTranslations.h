#pragma once

class QTranslator;

namespace vornic {

// The toolkit's own texts in the operator's language: the standard dialogs ("Сохранить как", "Отмена"), the
// context menus of text fields and the message boxes' buttons. Debian's qt6-translations-l10n holds them; without
// it they stay in English. Returns the translator installed (the application owns it), nothing when none was found.
QTranslator* installToolkitTranslations();

} // namespace vornic
