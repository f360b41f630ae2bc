/*
 * Fills the login window from a LoginRequest and hands back what the operator typed;
 * WidgetLoginPrompt runs it modally and turns a cancel into no answer. The constructor shows the
 * refusal line only when the request carries a refusal, and wires both fields to enableLogin, so
 * that "Войти" is enabled only while a name and a password are typed.
 */
#include "ui/main/Login.h"

#include <QApplication>
#include <QDir>

TForm17::TForm17(const vornic::LoginRequest& request, QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui.LabelDatabase->setText(QStringLiteral("База данных: ") + QDir::toNativeSeparators(request.databaseName));
    ui.Edit1->setText(request.user);
    ui.CheckBox1->setChecked(request.remember);
    ui.LabelRefusal->setText(request.refusal.isEmpty() ? QString()
                                                       : QStringLiteral("Вход не выполнен: ") + request.refusal + u'.');
    ui.LabelRefusal->setVisible(!request.refusal.isEmpty());
    (request.user.isEmpty() ? ui.Edit1 : ui.Edit2)->setFocus();
    connect(ui.Button1, &QPushButton::clicked, this, &TForm17::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm17::Button2Click);
    connect(ui.Edit1, &QLineEdit::textChanged, this, &TForm17::enableLogin);
    connect(ui.Edit2, &QLineEdit::textChanged, this, &TForm17::enableLogin);
    enableLogin();
    adjustSize();
}

// Only the name is trimmed; the password goes as typed, its spaces included.
vornic::LoginAnswer TForm17::answer() const {
    return {ui.Edit1->text().trimmed(), ui.Edit2->text(), ui.CheckBox1->isChecked()};
}

void TForm17::Button1Click() {
    // A direct call while the button is disabled does nothing.
    if (ui.Button1->isEnabled())
        accept();
}

void TForm17::Button2Click() {
    reject();
}

void TForm17::enableLogin() {
    // The server would only refuse an empty name or password: the window does not ask it.
    ui.Button1->setEnabled(!ui.Edit1->text().trimmed().isEmpty() && !ui.Edit2->text().isEmpty());
}

namespace vornic {

std::optional<LoginAnswer> WidgetLoginPrompt::ask(const LoginRequest& request) {
    TForm17 window(request, QApplication::activeWindow());
    // Cancel, the close button or Escape all give std::nullopt.
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.answer();
}

} // namespace vornic
