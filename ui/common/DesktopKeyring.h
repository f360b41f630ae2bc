#pragma once

#include "base/Services.h"

class QDBusConnection;

namespace vornic {

// The desktop's keyring through the system's secret service. A desktop without one keeps nothing: the password
// is asked for at every start, and the operator is told why it was not kept.
class DesktopKeyring final : public Keyring {
public:
    std::optional<QString> password(const QString& key) override;
    std::optional<QString> keepPassword(const QString& key, const QString& password) override;
    void forgetPassword(const QString& key) override;
};

// Whether a password store answers, or can be started, on the bus: the freedesktop secret service or the KDE
// wallet. False for a bus that is not connected.
bool hasPasswordStore(const QDBusConnection& bus);

} // namespace vornic
