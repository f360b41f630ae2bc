#pragma once

#include "base/Services.h"
#include "ui_Login.h"

#include <QDialog>

// The login window: the account of an operator on the database server, asked for before the program connects.
// "Войти" needs a user name and a password; "Отмена" gives the login up.
class TForm17 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm17)

public:
    explicit TForm17(const vornic::LoginRequest& request, QWidget* parent = nullptr);

    vornic::LoginAnswer answer() const;

    // Event handlers, public so that tests drive them as the operator would.
    void Button1Click();
    void Button2Click();

    Ui::TForm17& form() { return ui; }

private:
    void enableLogin();

    Ui::TForm17 ui;
};

namespace vornic {

// The login window shown modally over whatever window is active (none at start-up).
class WidgetLoginPrompt final : public LoginPrompt {
public:
    std::optional<LoginAnswer> ask(const LoginRequest& request) override;
};

} // namespace vornic
