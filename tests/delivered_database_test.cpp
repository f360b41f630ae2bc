/*
 * Tests how a first start provides the database shipped with the package: provideDeliveredDatabase
 * copies the file that deliveredDatabaseFileFor finds into the data folder's default database
 * path, and does so only when that folder holds no database and no settings name one. The fixture
 * makes the delivered database once per suite inside a temporary package tree. It gives every test
 * a fresh, empty home with test services in place, so the messages shown and the exit codes asked
 * for can be checked after the main window's creation runs on the result. The lookup tests check
 * that a file beside the program is preferred to the installed one.
 */
#include "app/ClientSession.h"
#include "base/DataFolder.h"
#include "base/DeliveredDatabase.h"
#include "base/Failure.h"
#include "base/IniFile.h"
#include "support/MainWindowFixture.h"
#include "support/TestServices.h"
#include "tools/make_database/DatabaseMaker.h"
#include "ui/main/Glav_form.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace vornic;
using vornic::test::ScopedDataHome;

namespace {

// A file that cannot be opened, such as a missing one, reads as an empty array rather than failing
// the test here.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, since the tests write into data and settings folders that do not
// exist yet. A failed ASSERT here returns only from this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A first start on a workstation: an empty home whose data folder does not exist yet, and the database the package
// delivers, made once for all the tests.
class DeliveredDatabaseTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, because making the database is the costly step. The
    // file goes under share, beside a bin folder, which is where deliveredDatabaseFileFor looks
    // when it is asked for bin.
    static void SetUpTestSuite() {
        packageDir_ = new QTemporaryDir;
        makeDatabase(packageDir_->filePath(QStringLiteral("share/vornic-client/FB_PROJECT.GDB")));
    }
    // Deleting the QTemporaryDir removes the folder along with the database in it; the pointer
    // goes back to null so delivered() cannot reach a freed object.
    static void TearDownTestSuite() {
        delete packageDir_;
        packageDir_ = nullptr;
    }

    // Asks with the package's bin folder as the program's folder; nothing lies beside bin, so the
    // answer is the installed place that SetUpTestSuite filled.
    static QString delivered() { return deliveredDatabaseFileFor(packageDir_->filePath(QStringLiteral("bin"))); }

    ScopedTestServices services;
    QTemporaryDir home;
    // Built after home and before folder, by declaration order. dataFolder() is therefore
    // evaluated with the data home already pointing at this test's temporary directory, so folder
    // and target lie inside it. The fixture creates neither of them.
    ScopedDataHome scopedHome{home.path()};
    const QString folder = dataFolder();
    const QString target = defaultDatabasePath(folder);

    // The administrator's "BD_path", in a data folder that has nothing else.
    void nameDatabase(const QString& name) {
        // The fixture leaves the data folder missing, so it is made here before the settings file
        // is written into it; the named database itself is never created.
        QDir().mkpath(folder);
        IniFile(dataFile(folder, QStringLiteral("options.ini")))
            .writeString(QStringLiteral("BD"), QStringLiteral("BD_path"), name);
    }

    // The main window's creation, as start-up runs it right after the copy.
    bool openMainWindow() {
        // The session is opened on the same data folder that provideDeliveredDatabase filled, so
        // the window reads the same settings and database path. FormCreate's result is returned as
        // it is, and a failure shows up in the test services as a message and an exit code.
        ClientSession session(folder);
        TForm1 window(session.context());
        return window.FormCreate();
    }

private:
    // An inline static member needs no definition outside the class; it holds a value only between
    // SetUpTestSuite and TearDownTestSuite.
    static inline QTemporaryDir* packageDir_ = nullptr;
};

} // namespace

TEST_F(DeliveredDatabaseTest, AFreshDataFolderGetsTheDeliveredDatabaseWholeAndTheMainWindowOpensOnIt) {
    // ASSERT, because every later check compares or opens the copied file.
    ASSERT_TRUE(provideDeliveredDatabase(folder, delivered()));

    // Byte-for-byte equality shows the copy is whole and not cut short.
    EXPECT_EQ(contents(target), contents(delivered()));
    // Written under another name and renamed: nothing else is left beside it.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("FB_PROJECT.GDB")});
    EXPECT_TRUE(openMainWindow());
    // No shown message means the window found its database; if any were shown, their texts are
    // printed joined by newlines to explain the failure.
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(services.process.exitCodes.isEmpty());
}

TEST_F(DeliveredDatabaseTest, OnlyTheDataFoldersOwnMissingDatabaseIsProvided) {
    const QString named = home.filePath(QStringLiteral("elsewhere/OTHER.GDB"));
    struct Case {
        const char* name;
        QString bdPath;
        std::optional<QByteArray> existing;
        bool deliveredPresent;
        bool copied;
    };
    const Case cases[] = {
        {"BD_path names a database", named, std::nullopt, true, false},
        {"BD_path of a bare drive root counts as unset", QStringLiteral("C:\\"), std::nullopt, true, true},
        {"a database is there already, even one that is not valid", {}, QByteArray(40000, 'x'), true, false},
        {"nothing was delivered", {}, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a removed data folder, so one case's settings or copy cannot reach
        // the next.
        QDir(folder).removeRecursively();
        if (!c.bdPath.isEmpty())
            nameDatabase(c.bdPath);
        if (c.existing)
            writeFile(target, *c.existing);
        // For the case without a delivered file, the source is a path under home that is never
        // made.
        const QString source = c.deliveredPresent ? delivered() : home.filePath(QStringLiteral("none/FB_PROJECT.GDB"));

        EXPECT_EQ(provideDeliveredDatabase(folder, source), c.copied);
        // The target exists exactly when this call copied it or the case put a file there; in the
        // drive-root case it exists only through the copy.
        EXPECT_EQ(QFileInfo::exists(target), c.copied || c.existing.has_value());
        if (c.existing) {
            // A file that was already there keeps its own bytes: it is neither replaced nor
            // truncated.
            EXPECT_EQ(contents(target), *c.existing);
        }
        EXPECT_FALSE(QFileInfo::exists(named)) << "a named database is never made";
    }
}

// An office's workstation names its server's database once for every account; no account gets an empty copy.
TEST_F(DeliveredDatabaseTest, ADatabaseTheWorkstationsSettingsNameIsNotProvided) {
    // The workstation-wide settings come from a temporary folder set as XDG_CONFIG_DIRS. Its
    // options.ini names a database on a server, so the account's data folder gets nothing.
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    writeFile(system.filePath(QStringLiteral("Vornic_Client/options.ini")),
              QByteArrayLiteral("[BD]\nBD_path=office:/srv/vornic/FB_PROJECT.GDB\n"));
    const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());

    const bool copied = provideDeliveredDatabase(folder, delivered());
    // The old value goes back right after the one call that needs it, so later tests in the same
    // process search the usual places.
    qputenv("XDG_CONFIG_DIRS", before);

    EXPECT_FALSE(copied);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DeliveredDatabaseTest, ANamedDatabaseThatIsMissingStillGivesTheConnectionMessage) {
    const QString named = home.filePath(QStringLiteral("elsewhere/OTHER.GDB"));
    nameDatabase(named);

    // A named database blocks the copy even when the file it names is missing.
    EXPECT_FALSE(provideDeliveredDatabase(folder, delivered()));
    EXPECT_FALSE(openMainWindow());
    // Exactly one message: the connection message, followed by the reason that the named file was
    // not found, with its path.
    ASSERT_EQ(services.messages.shown.size(), 1);
    EXPECT_TRUE(services.messages.shown[0].text.startsWith(
        QStringLiteral("Нет подключения к Базе Данных. Проверьте подключение в Базе Данных.\n\n") +
        QStringLiteral("Файл базы данных не найден: %1").arg(named)))
        << services.messages.shown[0].text.toStdString();
    // The process services record the single exit code 1 that the window asks for, while the test
    // itself goes on.
    EXPECT_EQ(services.process.exitCodes, QList<int>{1});
    // Neither the named file nor the default target is made while the failure is reported.
    EXPECT_FALSE(QFileInfo::exists(named));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DeliveredDatabaseTest, AFailedCopySaysWhereFromAndWhereToAndLeavesNoDatabaseBehind) {
    // The database's folder cannot be made: a file stands in its place.
    writeFile(folder + QStringLiteral("DB"), "not a folder");

    // A file named DB stands where the database's folder would be made, so the copy has to end in
    // a thrown Failure; reaching FAIL means the call returned instead.
    try {
        provideDeliveredDatabase(folder, delivered());
        FAIL() << "the copy cannot have succeeded";
    } catch (const Failure& failure) {
        // The text starts with the source and target paths in quotes, then a colon and a reason,
        // which the test leaves open.
        EXPECT_TRUE(failure.text().startsWith(
            QStringLiteral("Не удалось скопировать пустую базу данных из \"%1\" в \"%2\": ").arg(delivered(), target)))
            << failure.text().toStdString();
    }
    // No partly written database is left at the target after the failure.
    EXPECT_FALSE(QFileInfo(target).exists());
}

// A client started from a build folder takes the database that build made beside it, before any installed one.
TEST(DeliveredDatabaseLookup, TheFolderOfTheProgramComesBeforeThePackagesPlace) {
    // Each case lays out files under one temporary prefix: bin is the program's folder, beside
    // lies under bin/share, and installed lies under the prefix's own share.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString program = prefix.filePath(QStringLiteral("bin"));
    const QString beside = prefix.filePath(QStringLiteral("bin/share/vornic-client/FB_PROJECT.GDB"));
    const QString installed = prefix.filePath(QStringLiteral("share/vornic-client/FB_PROJECT.GDB"));
    // File and Folder say which kind of entry a case puts at a path; None leaves the path empty.
    enum Present { None, File, Folder };
    const struct {
        const char* name;
        Present besideProgram;
        Present packagePlace;
        QString found;
    } cases[] = {
        {"installed only", None, File, installed},
        {"beside the program only", File, None, beside},
        {"both", File, File, beside},
        {"a folder of that name beside the program", Folder, File, installed},
        {"neither: the package's place, for the message", None, None, installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both paths are reset for each case. QFile::remove deletes a file and removeRecursively
        // deletes a folder, whichever the previous case left; the other call does nothing.
        for (const auto& [path, present] : {std::pair{beside, c.besideProgram}, std::pair{installed, c.packagePlace}}) {
            QFile::remove(path);
            QDir(path).removeRecursively();
            if (present == File)
                writeFile(path, QByteArrayLiteral("database"));
            else if (present == Folder)
                QDir().mkpath(path);
        }
        // Traced: a folder with the database's name beside the program is not taken, so the
        // installed path wins. With neither present, the installed path is still returned, so the
        // message can name it.
        EXPECT_EQ(deliveredDatabaseFileFor(program), c.found);
    }
}

TEST(DeliveredDatabaseLookup, TheClientOfThisBuildFindsTheDatabaseThisBuildMade) {
    // The build-defined client path gives the folder of the client this build made; the found file
    // must be a real file inside that folder, so the database this build made lies beside its
    // client.
    const QString found = deliveredDatabaseFileFor(QFileInfo(QStringLiteral(VORNIC_CLIENT_PATH)).absolutePath());
    EXPECT_TRUE(QFileInfo(found).isFile()) << found.toStdString();
    EXPECT_TRUE(found.startsWith(QFileInfo(QStringLiteral(VORNIC_CLIENT_PATH)).absolutePath() + QStringLiteral("/")))
        << found.toStdString();
}
