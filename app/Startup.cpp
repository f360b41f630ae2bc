#include "app/Startup.h"

#include "app/ClientEnd.h"
#include "app/ClientSession.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/TerminationSignals.h"
#include "base/DataFolder.h"
#include "base/DeliveredDatabase.h"
#include "base/EventLog.h"
#include "base/IniFile.h"
#include "base/LocalTimeZone.h"
#include "base/OperatorFiles.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "db/EngineLockFolder.h"
#include "ui/common/ErrorReport.h"
#include "ui/common/ToolkitTranslations.h"
#include "ui/common/WidgetServices.h"
#include "ui/main/About_program.h"
#include "ui/main/BackupKeeper.h"
#include "ui/main/Glav_form.h"
#include "ui/main/Login.h"
#include "ui/objects/Editor_bd.h"
#include "ui/objects/Service.h"
#include "ui/readings/Problem_object.h"
#include "ui/reports/Expense_reports.h"
#include "ui/reports/Generate_reports.h"
#include "ui/reports/Generate_reports_all.h"
#include "ui/reports/Notrespondentsscanners.h"
#include "ui/update/Updatesoftware.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QProcess>
#include <QTimer>

#include <signal.h>

namespace vornic {
namespace {

// The last net of the general error report: a failure that escapes an event handler is shown, and the event
// loop goes on with the next event.
class ClientApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        reportFailures([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// The application object, kept with argc for its whole life. A display named but not to be opened ends the process
// here with 1, where the toolkit would abort it.
std::unique_ptr<ClientApplication> makeApplication(int& argc, char** argv) {
    const DisplayFailureEnd unreachableDisplay(stderr);
    return std::make_unique<ClientApplication>(argc, argv);
}

constexpr int kDailyBackupDelayMs = 60 * 1000;

// "--after-pid N": started again by a client that is still ending (after a restore); the database it holds is
// opened only once it has gone, within a minute. The end asked for meanwhile ends the wait.
void waitForEarlierProcess(const QStringList& arguments, const ClientEnd& end) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--after-pid"));
    if (at < 0)
        return;
    bool isNumber = false;
    const qint64 pid = arguments.value(at + 1).toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return;
    QDeadlineTimer deadline(60000);
    while (::kill(static_cast<pid_t>(pid), 0) == 0 && !deadline.hasExpired() && !end.requested()) {
        // A turn of the event loop, not a sleep: a termination request reaches the program meanwhile.
        QEventLoop turn;
        QTimer::singleShot(100, &turn, &QEventLoop::quit);
        turn.exec();
    }
}

// The new process keeps the log level the command line gave this one.
void startAgainAfterThisProcess(const CommandLineChoices& choices) {
    QStringList arguments = {QStringLiteral("--after-pid"), QString::number(QCoreApplication::applicationPid())};
    if (choices.logLevel)
        arguments << QStringLiteral("--log-level=") + logLevelName(*choices.logLevel);
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

// The command line's level, else the settings' ([Log] level, the workstation's under the account's), else info.
LogLevel chosenLogLevel(const CommandLineChoices& choices, const IniFile& settings) {
    if (choices.logLevel)
        return *choices.logLevel;
    return logLevelNamed(readSetting(settings, settings::logLevel())).value_or(LogLevel::Info);
}

} // namespace

ClientWindows::ClientWindows(QString dataFolder) : session(std::make_unique<ClientSession>(std::move(dataFolder))) {}

ClientWindows::~ClientWindows() {
    // The windows go before the session they were given.
    form13.reset();
    form11.reset();
    form10.reset();
    form9.reset();
    form8.reset();
    form7.reset();
    form6.reset();
    form4.reset();
    form3.reset();
    form1.reset();
}

std::unique_ptr<ClientWindows> createClientWindows(const QString& dataFolder) {
    auto windows = std::make_unique<ClientWindows>(dataFolder);
    windows->form1 = std::make_unique<TForm1>(windows->session->context());
    if (!windows->form1->FormCreate())
        return nullptr;
    windows->form3 = std::make_unique<TForm3>(windows->session->context(), windows->form1->IBDataSet1());
    windows->form4 = std::make_unique<TForm4>(windows->session->context());
    windows->form6 = std::make_unique<TForm6>(windows->session->context().services);
    windows->form7 = std::make_unique<TForm7>(windows->session->context());
    windows->form8 = std::make_unique<TForm8>(windows->session->context(), windows->form1->IBDataSet1());
    // The update check starts here; it switches Timer1 off and on again only for a newer version.
    TForm1* form1 = windows->form1.get();
    windows->form9 = std::make_unique<TForm9>(windows->session->context(), windows->form6->LVersionText(),
                                              TForm9::MainWindow{form1, form1->Timer1()});
    windows->form10 = std::make_unique<TForm10>(windows->session->context());
    windows->form11 = std::make_unique<TForm11>(windows->session->context());
    windows->form13 = std::make_unique<TForm13>(windows->session->context());
    // Timer1, which shows the update window, stays off until an update check has found a newer version.
    windows->form1->attachWindows({windows->form3.get(), windows->form4.get(), windows->form6.get(),
                                   windows->form7.get(), windows->form8.get(), windows->form9.get(),
                                   windows->form10.get(), windows->form11.get(), windows->form13.get()});
    return windows;
}

int runClientWindows(std::unique_ptr<ClientWindows> windows, ClientEnd& end) {
    TForm1* mainWindow = windows->form1.get();
    end.setMainWindow(mainWindow);
    QObject::connect(mainWindow, &TForm1::closed, mainWindow, [&end] { end.exitProcess(0); });
    // The end comes from ClientEnd alone: the update window, shown or hidden, keeps nothing up.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!end.requested()) {
        mainWindow->showMaximized();
        // The day's first start keeps a backup while the operator works: a minute on, so that the start itself
        // and the first look at the lists do not share the disk with it, and a program closed again at once is
        // not held up by it.
        QTimer::singleShot(kDailyBackupDelayMs, mainWindow, [mainWindow] {
            reportFailures([&] { mainWindow->backupKeeper().startDailyBackupIfDue(); });
        });
        QApplication::exec();
    }
    windows.reset();
    return end.code();
}

int runClient(int argc, char** argv) {
    // Answered before a display is opened or the data folder touched: "--help" works over SSH.
    CommandLineChoices choices;
    if (const std::optional<int> answered = answerCommandLine(argc, argv, stdout, stderr, choices))
        return *answered;
    // Without a display the toolkit would abort the process: the operator is told, and the start ends with 1.
    if (const std::optional<QString> missing = missingDisplay(DisplaySetting::ofProcess(argc, argv))) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(*missing));
        return 1;
    }
    settleLocalTimeZone();
    const std::unique_ptr<ClientApplication> application = makeApplication(argc, argv);
    QApplication::setApplicationName(applicationTitle());
    // The installed menu entry and icon, so that the task bar shows the program as the menu does.
    QGuiApplication::setDesktopFileName(QStringLiteral("vornic-client"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vornic-client")));
    installToolkitTranslations();
    installWidgetServices();
    static WidgetLoginPrompt login;
    services().login = &login;
    ClientEnd end;
    // Asked to end from outside (SIGTERM at logout or shutdown): the same end as the operator's, at every moment
    // from here on. A wait, a message box or the login window of the start is left at once, and the start goes no
    // further. Kept until the windows and the session have gone, so that a second request meanwhile finds it too.
    const TerminationSignals termination([&end] { end.exitProcess(0); });
    waitForEarlierProcess(QApplication::arguments(), end);
    const bool ran = reportFailures([&] {
        if (end.requested())
            return; // while it waited for the earlier process
        const QString folder = dataFolder();
        const IniFile settings(dataFile(folder, QStringLiteral("options.ini")), systemSettingsFiles());
        // The log and the reports are read by whom the database lets read it.
        setOperatorsFileAccess(fileAccessOf(chooseDatabaseName(settings, folder)));
        // Installed until the windows and the session have gone, and with them every worker that writes to it.
        EventLog log(dataFile(folder, QStringLiteral("log\\VornicClient.log")), chosenLogLevel(choices, settings));
        const InstalledEventLog installed(log);
        logEvent(LogLevel::Info, u"start",
                 QStringLiteral("version %1, database %2")
                     .arg(programVersion())
                     .arg(QDir::toNativeSeparators(chooseDatabaseName(settings, folder))));
        // Before the database engine starts: it reads where its lock files go once.
        settleEngineLockFolder(folder);
        // A workstation's first start: the data folder gets the database an installer would have put there.
        provideDeliveredDatabase(folder, deliveredDatabaseFile());
        std::unique_ptr<ClientWindows> windows = createClientWindows(folder);
        if (windows) {
            // The database is open, so no other client is backing it up: what a backup or a restore cut short
            // left goes.
            reportFailures([&] { windows->form1->backupKeeper().removeUnfinishedWork(); });
            runClientWindows(std::move(windows), end);
        }
        logEvent(LogLevel::Info, u"end", QStringLiteral("exit code %1").arg(end.code()));
    });
    if (ran && end.restartRequested())
        startAgainAfterThisProcess(choices);
    return ran ? end.code() : 1;
}

} // namespace vornic
