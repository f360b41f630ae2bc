/*
 * Tests for the ini-file settings reader and writer, the data folder and system settings file
 * locations, the bounds on numeric settings, and the settings table in README.md. The fixture
 * gives each test one options.ini path inside a fresh temporary folder. putFile places raw bytes
 * there before an IniFile reads them, and fileBytes returns the exact bytes after a write, so line
 * endings, encoding and untouched lines are checked byte for byte. The free-standing tests call
 * the folder functions with a built QProcessEnvironment, so they do not depend on the machine
 * running them.
 */
#include "base/DataFolder.h"
#include "base/Failure.h"
#include "base/IniFile.h"
#include "base/Settings.h"
#include "base/Windows1251.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Asserting here stops the test before any body runs if the temporary folder could not be
    // made, so every path below points into a real folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Each test has one settings path, so every putFile replaces the previous content instead of
    // adding a second file.
    QString path() const { return dir_.filePath(u"options.ini"_s); }

    // Opening with WriteOnly truncates the file, and the QFile closes and flushes when it goes out
    // of scope, so an IniFile opened afterwards sees exactly these bytes.
    void putFile(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file yields empty bytes, so a file that was never written compares equal to an
    // empty one.
    QByteArray fileBytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The temporary folder and everything in it are removed when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(SettingsTest, ReadsGiveTheDefaultWhenFileSectionOrKeyIsMissing) {
    const IniFile settings(path());
    EXPECT_EQ(settings.readString(u"BD"_s, u"BD_path"_s, u"0"_s), u"0"_s);
    EXPECT_EQ(settings.readInteger(u"TForm1"_s, u"Panel2"_s, 7), 7);
    EXPECT_EQ(settings.readDate(u"TForm10"_s, u"DateTimePicker1"_s, QDate(2020, 1, 2)), QDate(2020, 1, 2));

    putFile("[Other]\r\nPanel2=300\r\n[TForm1]\r\nFIO=12\r\n");
    // A section that is absent falls back to the default, even though the key exists in another
    // section.
    EXPECT_EQ(settings.readInteger(u"Missing"_s, u"Panel2"_s, 7), 7);
    EXPECT_EQ(settings.readInteger(u"TForm1"_s, u"Panel2"_s, 7), 7); // the key of another section is not taken
    EXPECT_EQ(settings.readInteger(u"Other"_s, u"Panel2"_s, 7), 300);
}

TEST_F(SettingsTest, ReadsTextTrimmedAndUnquoted) {
    // Spaces around both the key and the value are trimmed. For example, "BD_path =  C:\Base\x.gdb
    // " reads as key BD_path with value C:\Base\x.gdb.
    putFile("[BD]\nBD_path =  C:\\Base\\x.gdb  \n[Edit_link]\nlink=\"http://host/\"\nempty=\nhalf='abc\n");
    const IniFile settings(path());
    EXPECT_EQ(settings.readString(u"BD"_s, u"BD_path"_s, u"0"_s), u"C:\\Base\\x.gdb"_s);
    EXPECT_EQ(settings.readString(u"Edit_link"_s, u"link"_s, u"0"_s), u"http://host/"_s);
    EXPECT_EQ(settings.readString(u"Edit_link"_s, u"empty"_s, u"0"_s), QString()); // present, so not the default
    // Only a value wrapped in matching double quotes loses its quotes; a lone leading single quote
    // stays part of the text.
    EXPECT_EQ(settings.readString(u"Edit_link"_s, u"half"_s, u"0"_s), u"'abc"_s);
}

// The default of -1 differs from every valid case, so a rejected value cannot pass as a parsed
// one. The value "99999999999" is a whole decimal number but exceeds int, so it also gives the
// default.
TEST_F(SettingsTest, IntegerThatIsNotAWholeDecimalNumberGivesTheDefault) {
    const struct {
        QByteArray stored;
        int expected;
    } cases[] = {
        {"42", 42},  {"  42 ", 42}, {"-15", -15}, {"", -1},    {"12abc", -1},
        {"1.5", -1}, {"1,5", -1},   {"0x10", -1}, {"abc", -1}, {"99999999999", -1},
    };
    const IniFile settings(path());
    for (const auto& c : cases) {
        putFile("[TForm2]\r\nEdit1=" + c.stored + "\r\n");
        // Streaming the stored bytes names the failing case in the test output.
        EXPECT_EQ(settings.readInteger(u"TForm2"_s, u"Edit1"_s, -1), c.expected) << c.stored.constData();
    }
}

// A valid date needs day, month and year in that order, separated by dots. One-digit day and month
// are accepted, but 31.02.2024 is no calendar date and gives the fallback.
TEST_F(SettingsTest, DatesAreDayMonthYearWithDots) {
    const QDate fallback(2000, 1, 1);
    const struct {
        QByteArray stored;
        QDate expected;
    } cases[] = {
        {"05.03.2024", QDate(2024, 3, 5)}, {"5.3.2024", QDate(2024, 3, 5)}, {"31.02.2024", fallback},
        {"2024-03-05", fallback},          {"03/05/2024", fallback},        {"", fallback},
    };
    const IniFile settings(path());
    for (const auto& c : cases) {
        putFile("[TForm10]\r\nDateTimePicker1=" + c.stored + "\r\n");
        EXPECT_EQ(settings.readDate(u"TForm10"_s, u"DateTimePicker1"_s, fallback), c.expected) << c.stored.constData();
    }

    // The writer is not const because the write methods change the file.
    IniFile writer(path());
    writer.writeDate(u"TForm10"_s, u"DateTimePicker1"_s, QDate(2023, 7, 9));
    // A date is always written with two-digit day and month and a CRLF ending.
    EXPECT_TRUE(fileBytes().contains("DateTimePicker1=09.07.2023\r\n"));
    EXPECT_EQ(writer.readDate(u"TForm10"_s, u"DateTimePicker1"_s, fallback), QDate(2023, 7, 9));
}

// Writing to a missing file creates it. A key new to an existing section goes after that section's
// last key.
TEST_F(SettingsTest, WriteCreatesTheFileWithCrLfLines) {
    IniFile settings(path());
    settings.writeInteger(u"TForm1"_s, u"Panel2"_s, 488);
    EXPECT_EQ(fileBytes(), QByteArray("[TForm1]\r\nPanel2=488\r\n"));
    settings.writeInteger(u"TForm1"_s, u"DBGrid1_FIO"_s, 120);
    EXPECT_EQ(fileBytes(), QByteArray("[TForm1]\r\nPanel2=488\r\nDBGrid1_FIO=120\r\n"));
}

TEST_F(SettingsTest, WriteChangesOnlyItsOwnEntry) {
    // The original mixes LF and CRLF lines, a comment, a line with no '=', and a last line with no
    // newline. Together these check that only the touched lines change.
    const QByteArray original = "; written by hand\n"
                                "[BD]\n"
                                "BD_path=C:\\x.gdb\n"
                                "\n"
                                "[TForm4]\r\n"
                                "FWidth = 640\r\n"
                                "junk line\r\n"
                                "FHeight=480\r\n"
                                "\r\n"
                                "[TForm11]\n"
                                "FWState=0";
    putFile(original);
    IniFile settings(path());

    // The entry "FWidth = 640" is rewritten as "FWidth=800\r\n", losing its spaces, while the junk
    // line and FHeight stay as they were.
    settings.writeInteger(u"TForm4"_s, u"FWidth"_s, 800);
    // A new key in [BD] goes right after BD_path, before the blank line, and gets CRLF although
    // its neighbours use LF.
    settings.writeString(u"BD"_s, u"NewKey"_s, u"v"_s);
    // The final line, which had no newline, gains CRLF when it is replaced.
    settings.writeString(u"TForm11"_s, u"FWState"_s, u"2"_s);
    // A section absent from the file is appended at the end together with its key.
    settings.writeInteger(u"TForm13"_s, u"Edit1"_s, 5);

    EXPECT_EQ(fileBytes(), QByteArray("; written by hand\n"
                                      "[BD]\n"
                                      "BD_path=C:\\x.gdb\n"
                                      "NewKey=v\r\n"
                                      "\n"
                                      "[TForm4]\r\n"
                                      "FWidth=800\r\n"
                                      "junk line\r\n"
                                      "FHeight=480\r\n"
                                      "\r\n"
                                      "[TForm11]\n"
                                      "FWState=2\r\n"
                                      "[TForm13]\r\n"
                                      "Edit1=5\r\n"));
}

TEST_F(SettingsTest, SectionAndKeyNamesMatchWithoutRegardToCase) {
    // Names here are lower case in the file, and encode(...).value() turns the text into
    // Windows-1251 bytes.
    putFile(windows1251::encode(u"[tform4]\r\nfwidth=640\r\n[Отчёт]\r\nПериод=3\r\n"_s).value());
    IniFile settings(path());
    EXPECT_EQ(settings.readInteger(u"TForm4"_s, u"FWidth"_s, 0), 640);
    // Case-insensitive matching also covers Cyrillic letters, so ОТЧЁТ finds [Отчёт].
    EXPECT_EQ(settings.readInteger(u"ОТЧЁТ"_s, u"период"_s, 0), 3);

    // The rewrite keeps the file's own spelling of the section and key ("tform4", "fwidth") and
    // changes only the value.
    settings.writeInteger(u"TFORM4"_s, u"FWIDTH"_s, 800);
    EXPECT_EQ(fileBytes(), windows1251::encode(u"[tform4]\r\nfwidth=800\r\n[Отчёт]\r\nПериод=3\r\n"_s).value());
}

TEST_F(SettingsTest, CyrillicTextIsStoredAsWindows1251) {
    IniFile settings(path());
    const QString name = u"Иванов Пётр, ул. Ленина №5"_s;
    settings.writeString(u"Отчёты"_s, u"Абонент"_s, name);

    const QByteArray expected = windows1251::encode(u"[Отчёты]\r\nАбонент="_s + name + u"\r\n"_s).value();
    EXPECT_EQ(fileBytes(), expected);
    EXPECT_TRUE(fileBytes().contains("\xC8\xE2\xE0\xED\xEE\xE2")); // "Иванов", one byte a letter
    EXPECT_EQ(settings.readString(u"Отчёты"_s, u"Абонент"_s, {}), name);
}

TEST_F(SettingsTest, WriteThatCannotBeMadeFailsAndLeavesTheFileAlone) {
    putFile("[S]\r\nk=1\r\n");
    IniFile settings(path());
    // One value has characters Windows-1251 cannot hold, and the other holds a line break that
    // would split the entry. Both throw Failure and leave the bytes unchanged.
    for (const QString& value : {u"日本"_s, u"two\nlines"_s}) {
        EXPECT_THROW(settings.writeString(u"S"_s, u"k"_s, value), Failure);
        EXPECT_EQ(fileBytes(), QByteArray("[S]\r\nk=1\r\n"));
    }

    // The folder does not exist, so the write cannot succeed. The Failure text must name the full
    // path.
    const QString unreachable = dir_.filePath(u"no such folder/options.ini"_s);
    IniFile elsewhere(unreachable);
    try {
        elsewhere.writeInteger(u"S"_s, u"k"_s, 1);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.text().contains(unreachable)) << failure.what();
    }
    // A failed write does not create the missing folder.
    EXPECT_FALSE(QDir(dir_.filePath(u"no such folder"_s)).exists());
}

// When SystemRoot is set, the Windows location wins, even over XDG_DATA_HOME, and it uses
// SystemRoot's drive. Version 6 gives Users\Public\Documents, while versions 5 and 4 give
// Documents and Settings, and version 10 is expected to give only the drive root. Without
// SystemRoot, an absolute XDG_DATA_HOME is used without doubling its trailing slash. An empty or
// relative XDG_DATA_HOME falls back to HOME/.local/share.
TEST(DataFolderTest, FollowsTheSystemDriveOnWindowsAndXdgElsewhere) {
    const struct {
        QList<std::pair<QString, QString>> environment;
        int version;
        QString expected;
    } cases[] = {
        {{{u"SystemRoot"_s, u"C:\\Windows"_s}}, 6, u"C:\\Users\\Public\\Documents\\Vornic_Client\\"_s},
        {{{u"SystemRoot"_s, u"D:\\WINNT"_s}},
         5,
         u"D:\\Documents and Settings\\All Users\\Application Data\\Vornic_Client\\"_s},
        {{{u"SystemRoot"_s, u"C:\\Windows"_s}},
         4,
         u"C:\\Documents and Settings\\All Users\\Application Data\\Vornic_Client\\"_s},
        {{{u"SystemRoot"_s, u"C:\\Windows"_s}}, 10, u"C:\\"_s},
        {{{u"SystemRoot"_s, u"C:\\Windows"_s}, {u"XDG_DATA_HOME"_s, u"/x"_s}},
         6,
         u"C:\\Users\\Public\\Documents\\Vornic_Client\\"_s},
        {{{u"XDG_DATA_HOME"_s, u"/tmp/data"_s}, {u"HOME"_s, u"/home/op"_s}}, 6, u"/tmp/data/Vornic_Client/"_s},
        {{{u"XDG_DATA_HOME"_s, u"/tmp/data/"_s}}, 10, u"/tmp/data/Vornic_Client/"_s},
        {{{u"HOME"_s, u"/home/op"_s}}, 6, u"/home/op/.local/share/Vornic_Client/"_s},
        {{{u"XDG_DATA_HOME"_s, QString()}, {u"HOME"_s, u"/home/op"_s}}, 6, u"/home/op/.local/share/Vornic_Client/"_s},
        {{{u"XDG_DATA_HOME"_s, u"relative"_s}, {u"HOME"_s, u"/home/op"_s}},
         6,
         u"/home/op/.local/share/Vornic_Client/"_s},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.insert(name, value);
        // The version and the expected path identify the failing case.
        EXPECT_EQ(dataFolderFor(environment, c.version), c.expected) << c.version << " " << c.expected.toStdString();
    }
}

TEST(DataFolderTest, AnInheritedSystemRootDoesNotMoveThisSystemsDataFolder) {
    // qgetenv alone cannot tell an unset variable from an empty one, so wasSet records which state
    // to restore.
    const QByteArray before = qgetenv("SystemRoot");
    const bool wasSet = qEnvironmentVariableIsSet("SystemRoot");
    qputenv("SystemRoot", "C:\\Windows");
    const QString folder = dataFolder();
    // The environment is restored before the check, so this test's SystemRoot cannot reach later
    // tests.
    if (wasSet)
        qputenv("SystemRoot", before);
    else
        qunsetenv("SystemRoot");
    EXPECT_TRUE(folder.endsWith(u"/Vornic_Client/"_s)) << folder.toStdString();
}

TEST(DataFolderTest, FilesUnderTheFolderUseItsSeparator) {
    // The separator comes from the folder passed in: a backslash folder gives backslashes in the
    // database path.
    EXPECT_EQ(defaultDatabasePath(u"C:\\"_s), u"C:\\DB\\FB_PROJECT.GDB"_s);
    EXPECT_EQ(defaultDatabasePath(u"/home/op/.local/share/Vornic_Client/"_s),
              u"/home/op/.local/share/Vornic_Client/DB/FB_PROJECT.GDB"_s);
    EXPECT_EQ(dataFile(u"/d/"_s, u"options.ini"_s), u"/d/options.ini"_s);
}

TEST_F(SettingsTest, DatabasePathSettingCountsOnlyBeyondThreeCharacters) {
    // The trailing slash matches the form the folder functions return above.
    const QString folder = dir_.path() + u'/';
    const struct {
        QByteArray stored; // empty: no such key
        QString expected;
    } cases[] = {
        {{}, folder + u"DB/FB_PROJECT.GDB"_s},
        {"BD_path=0", folder + u"DB/FB_PROJECT.GDB"_s},
        {"BD_path=C:\\", folder + u"DB/FB_PROJECT.GDB"_s},
        {"BD_path=C:\\a", u"C:\\a"_s},
        {"BD_path=server:/srv/base.gdb", u"server:/srv/base.gdb"_s},
    };
    const IniFile settings(path());
    for (const auto& c : cases) {
        // An empty stored value leaves the [BD] section with no key at all.
        putFile("[BD]\r\n" + c.stored + "\r\n");
        EXPECT_EQ(chooseDatabaseName(settings, folder), c.expected) << c.stored.constData();
    }
}

} // namespace
// The bounds of a number: below them the default, above them the upper bound; a decimal must lie above its
// bound. Read through the same accessor every reader of the file uses.
TEST_F(SettingsTest, NumbersOutsideTheirBoundsGiveTheDefaultOrTheUpperBound) {
    // The cases work out as follows: parallel=40 is above its bound and gives the upper bound 16.
    // connect_timeout=0 and stall_timeout=-3 are below their bounds and give the defaults 15 and
    // 30. request_timeout=7 lies within its bounds. factor=1 does not lie above its bound and
    // gives 5.0. FWidth=-20 gives 0.
    putFile("[Download]\r\nparallel=40\r\nconnect_timeout=0\r\nstall_timeout=-3\r\nrequest_timeout=7\r\n"
            "[Implausible]\r\nfactor=1\r\n[TForm4]\r\nFWidth=-20\r\n");
    const IniFile file(path());
    EXPECT_EQ(readSetting(file, settings::parallelRequests()), 16);
    EXPECT_EQ(readSetting(file, settings::connectTimeout()), 15);
    EXPECT_EQ(readSetting(file, settings::stallTimeout()), 30);
    EXPECT_EQ(readSetting(file, settings::requestTimeout()), 7);
    EXPECT_EQ(readSetting(file, settings::implausibleFactor()), 5.0);
    EXPECT_EQ(readSetting(file, settings::windowWidth(settings::directoryWindowSection())), 0);

    // parallel=0 is below its bound and gives the default 8. The decimal written with a comma,
    // 2,5, reads as 2.5.
    putFile("[Download]\r\nparallel=0\r\n[Implausible]\r\nfactor=2,5\r\n");
    EXPECT_EQ(readSetting(file, settings::parallelRequests()), 8);
    EXPECT_EQ(readSetting(file, settings::implausibleFactor()), 2.5);
}

// README.md lists every section and key with its default and bounds; the list must be the program's own.
TEST(SettingsTable, ReadmeListsEveryKeyTheProgramReadsWithItsDefaultAndBounds) {
    // VORNIC_SOURCE_DIR must be defined by the build as the source folder, so the test reads the
    // checked-in README.
    QFile readme(QStringLiteral(VORNIC_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Each table row reads | `[Section]` | `key` | default | bounds |. Captures 1 to 4 are the
    // section, key, default text and bounds text.
    static const QRegularExpression row(uR"(^\| `\[([^\]]+)\]` \| `([^`]+)` \| ([^|]*)\| ([^|]*)\|)"_s,
                                        QRegularExpression::MultilineOption);
    QList<settings::SettingRow> listed;
    for (const QRegularExpressionMatch& match : row.globalMatch(text)) {
        QString defaultText = match.captured(3).trimmed();
        // Backticks around a default are formatting only, so they are stripped before the
        // comparison.
        defaultText.remove(u'`');
        listed.append({match.captured(1), match.captured(2), defaultText, match.captured(4).trimmed()});
    }
    // QList equality also compares order, so the README rows must follow the program's own order.
    EXPECT_EQ(listed, settings::allSettings());
}

// The workstation's settings under the account's: a key the account's file lacks comes from the first system file
// that has it, the account's own overrides it key by key, and writing changes the account's file alone.
TEST_F(SettingsTest, TheWorkstationsSettingsGiveWhatTheAccountsFileLacks) {
    const QString first = dir_.filePath(u"first.ini"_s);
    const QString second = dir_.filePath(u"second.ini"_s);
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // Both system files set link, and the first one's value wins. Only the second sets BD_path, so
    // it supplies that key.
    write(first, "[Edit_link]\nlink=http://office:8080/\n[Update]\nenabled=0\n");
    write(second, "[Edit_link]\nlink=http://elsewhere/\n[BD]\nBD_path=office:/srv/vornic.gdb\n");
    // The account's own file sets enabled=1, which overrides the first system file's 0.
    putFile("[Update]\r\nenabled=1\r\n");
    IniFile settings(path(), {first, second});
    EXPECT_EQ(settings.readString(u"Edit_link"_s, u"link"_s, u"0"_s), u"http://office:8080/"_s);
    EXPECT_EQ(settings.readString(u"BD"_s, u"BD_path"_s, u"0"_s), u"office:/srv/vornic.gdb"_s);
    EXPECT_EQ(settings.readInteger(u"Update"_s, u"enabled"_s, 1), 1) << "the account's own value";
    // A key found in no file still yields the caller's default.
    EXPECT_EQ(settings.readString(u"Download"_s, u"parallel"_s, u"8"_s), u"8"_s);

    // Writing changes only the account's file, which then wins on read, while the system file
    // keeps its bytes.
    settings.writeString(u"Edit_link"_s, u"link"_s, u"http://mine/"_s);
    EXPECT_EQ(settings.readString(u"Edit_link"_s, u"link"_s, u"0"_s), u"http://mine/"_s);
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[Edit_link]\nlink=http://office:8080/\n[Update]\nenabled=0\n"));

    QProcessEnvironment environment;
    // With no XDG_CONFIG_DIRS, the single default /etc/xdg location is used.
    EXPECT_EQ(systemSettingsFiles(environment), QStringList{u"/etc/xdg/Vornic_Client/options.ini"_s});
    // A relative entry is skipped, and the absolute ones keep their order.
    environment.insert(u"XDG_CONFIG_DIRS"_s, u"/opt/a:relative:/opt/b"_s);
    EXPECT_EQ(systemSettingsFiles(environment),
              (QStringList{u"/opt/a/Vornic_Client/options.ini"_s, u"/opt/b/Vornic_Client/options.ini"_s}));
    // Relative folders only, as none at all: the rules take none of them, and the default stands.
    environment.insert(u"XDG_CONFIG_DIRS"_s, u"etc:./xdg"_s);
    EXPECT_EQ(systemSettingsFiles(environment), QStringList{u"/etc/xdg/Vornic_Client/options.ini"_s});
}

} // namespace vornic
