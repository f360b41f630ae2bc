#include "base/IniFile.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "support/TestDatabase.h"
#include "support/TestServices.h"
#include "ui/common/DesktopKeyring.h"
#include "ui/main/DatabaseLogin.h"
#include "ui/main/Login.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

namespace {

// A session bus of the test's own, on which nothing runs and nothing can be started, whatever this computer has
// installed: a desktop with a message bus but no password store. It is the process's session bus while it lives.
class BareSessionBus final {
public:
    BareSessionBus() {
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                         .arg(folder_.path())
                         .toUtf8());
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        previous_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~BareSessionBus() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous_);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(BareSessionBus)

    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QByteArray previous_;
};

} // namespace

// On a desktop whose message bus carries no password store the keyring's library fails with its "Unknown error":
// the operator is told that there is no password store, as on a desktop without a bus.
TEST(DesktopKeyring, ADesktopWithABusButNoPasswordStoreIsToldItHasNone) {
    const BareSessionBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a session bus";
    const std::optional<QString> why =
        DesktopKeyring().keepPassword(QStringLiteral("operator_1@office:/srv/db.gdb"), QStringLiteral("kedr"));
    ASSERT_TRUE(why.has_value());
    EXPECT_EQ(why->toStdString(), "на этом рабочем столе нет хранилища паролей");

    // A store is known by its name on the bus, running or startable; the kept password goes to the one that is.
    QDBusConnection probe = QDBusConnection::connectToBus(bus.address(), QStringLiteral("keyring-probe"));
    ASSERT_TRUE(probe.isConnected());
    EXPECT_FALSE(hasPasswordStore(probe));
    for (const QString& store : {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5")}) {
        SCOPED_TRACE(store.toStdString());
        ASSERT_TRUE(probe.registerService(store));
        EXPECT_TRUE(hasPasswordStore(probe));
        probe.unregisterService(store);
        EXPECT_FALSE(hasPasswordStore(probe));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("keyring-probe"));
    EXPECT_FALSE(hasPasswordStore(QDBusConnection(QStringLiteral("no such connection"))));
}
