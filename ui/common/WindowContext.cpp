/*
 * Settings come from options.ini in the data folder, layered over the system settings files.
 */
#include "ui/common/WindowContext.h"

#include "base/DataFolder.h"

namespace vornic {

IniFile WindowContext::settings() const {
    return IniFile(dataFile(dataFolder, QStringLiteral("options.ini")), systemSettingsFiles());
}

} // namespace vornic
