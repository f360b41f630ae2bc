#include "base/IniFile.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "support/TestDatabase.h"
#include "support/TestServices.h"
#include "ui/main/DatabaseLogin.h"
#include "ui/main/Login.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vornic;

TEST(LoginWindow, AsksForANameAndAPasswordAndSaysWhyTheLastTryWasRefused) {
    const LoginRequest first{QStringLiteral("office/3050:/srv/db/FB_PROJECT.GDB"), QString(), QString(), false};
    TForm17 window(first);
    auto& form = window.form();
    EXPECT_TRUE(form.LabelDatabase->text().contains(first.databaseName));
    EXPECT_TRUE(form.LabelRefusal->isHidden());
    EXPECT_FALSE(form.Button1->isEnabled());
    QTest::keyClicks(form.Edit1, QStringLiteral("  operator_1 "));
    EXPECT_FALSE(form.Button1->isEnabled()) << "no password yet";
    window.Button1Click();
    EXPECT_EQ(window.result(), QDialog::Rejected) << "\"Войти\" does nothing while it is disabled";
    QTest::keyClicks(form.Edit2, QStringLiteral("kedr 2018"));
    form.CheckBox1->setChecked(true);
    ASSERT_TRUE(form.Button1->isEnabled());
    window.Button1Click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const LoginAnswer answer = window.answer();
    EXPECT_EQ(answer.user, QStringLiteral("operator_1"));
    EXPECT_EQ(answer.password, QStringLiteral("kedr 2018")) << "a password is taken as typed";
    EXPECT_TRUE(answer.remember);
    EXPECT_EQ(form.Edit2->echoMode(), QLineEdit::Password);

    const LoginRequest again{first.databaseName, QStringLiteral("operator_1"),
                             QStringLiteral("неверное имя пользователя или пароль базы данных"), true};
    TForm17 refused(again);
    EXPECT_FALSE(refused.form().LabelRefusal->isHidden());
    EXPECT_EQ(refused.form().LabelRefusal->text(),
              QStringLiteral("Вход не выполнен: неверное имя пользователя или пароль базы данных."));
    EXPECT_EQ(refused.form().Edit1->text(), QStringLiteral("operator_1"));
    EXPECT_TRUE(refused.form().CheckBox1->isChecked());
    refused.Button2Click();
    EXPECT_EQ(refused.result(), QDialog::Rejected);
}

// A file opened in-process checks no password: the program opens it as its owner, without a window or a keyring.
TEST(DatabaseLogin, AFileIsOpenedAsItsOwnerWithoutAsking) {
    test::TestDatabase fixture;
    const QByteArray user = qgetenv("ISC_USER");
    const QByteArray password = qgetenv("ISC_PASSWORD");
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    ScopedTestServices services;
    IniFile settings(fixture.folder() + QStringLiteral("options.ini"));
    Database database;
    connectProgramDatabase(database, fixture.path(), settings, vornic::services());
    if (!user.isNull())
        qputenv("ISC_USER", user);
    if (!password.isNull())
        qputenv("ISC_PASSWORD", password);
    EXPECT_TRUE(services.login.requests.isEmpty());
    EXPECT_TRUE(database.account().password.isEmpty());
    Statement current(database, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"));
    current.open();
    ASSERT_TRUE(current.fetch());
    EXPECT_EQ(current.value(0).toString().trimmed(), QStringLiteral("SYSDBA"));
}
