/*
 * Finds out, before the application object exists, whether the toolkit would have nowhere to show
 * windows, judging from the command line's platform and display options and the environment. It
 * also turns a display that fails to open during that object's construction into a message and
 * exit code 1. DisplayFailureEnd installs endOnFatal for its lifetime and keeps the replaced
 * handler in file-scope state for endOnFatal to forward to.
 */
#include "app/DisplayCheck.h"

#include <QtGlobal>

#include <cstdlib>

namespace vornic {
namespace {

// The platforms that show windows on a display server; the others (offscreen, vnc, linuxfb, eglfs…) need none.
bool opensDisplay(QStringView platform) {
    // With no ':' the whole name is kept. An empty name stands for the toolkit's default, which
    // counts here as one that opens a display.
    const QStringView name = platform.left(platform.indexOf(u':')).trimmed(); // "xcb:option=…"
    return name.isEmpty() || name == u"xcb" || name.startsWith(u"wayland");
}

std::FILE* g_err = nullptr;
QtMessageHandler g_previous = nullptr;

void endOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (g_previous)
            g_previous(type, context, text);
        return;
    }
    std::fputs(qUtf8Printable(QStringLiteral("VornicClient: не удалось открыть дисплей%1: окна программы показать "
                                             "негде.\n")
                                  .arg(qEnvironmentVariableIsEmpty("DISPLAY")
                                           ? QString()
                                           : QStringLiteral(" ") + qEnvironmentVariable("DISPLAY"))),
               g_err);
    // _Exit does not flush stdio, so the message is flushed by hand first.
    std::fflush(g_err);
    // Not exit(): the application object is half made, and nothing else is made yet that would need an end.
    std::_Exit(1);
}

} // namespace

DisplaySetting DisplaySetting::ofProcess(int argc, char** argv) {
    DisplaySetting setting;
    for (int i = 0; i < argc; ++i)
        setting.arguments << QString::fromLocal8Bit(argv[i]);
    setting.platform = qgetenv("QT_QPA_PLATFORM");
    setting.display = qgetenv("DISPLAY");
    setting.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    return setting;
}

std::optional<QString> missingDisplay(const DisplaySetting& setting) {
    QString platform = QString::fromLocal8Bit(setting.platform);
    for (qsizetype i = 1; i < setting.arguments.size(); ++i) {
        const QString& argument = setting.arguments[i];
        const QString option = argument.startsWith(u"--") ? argument.mid(1) : argument;
        if (option == u"-display" || option.startsWith(u"-display="))
            return std::nullopt; // a display named on the command line is for the toolkit to try
        // "--platform" has already become "-platform" above, and the last platform option wins.
        // "-platform=" is ten characters long, so "--platform=offscreen" gives "offscreen".
        if (option == u"-platform" && i + 1 < setting.arguments.size())
            platform = setting.arguments[i + 1];
        else if (option.startsWith(u"-platform="))
            platform = option.mid(10);
    }
    if (!setting.display.isEmpty() || !setting.waylandDisplay.isEmpty())
        return std::nullopt;
    // One candidate that needs no display is enough: "offscreen;xcb" returns nothing here. An
    // unset platform splits into a single empty name, which counts as opening one.
    for (const QString& candidate : platform.split(u';'))
        if (!opensDisplay(candidate))
            return std::nullopt;
    return QStringLiteral("VornicClient: дисплей не найден (не заданы ни DISPLAY, ни WAYLAND_DISPLAY): окна программы "
                          "показать негде. Запустите её в графическом сеансе.");
}

DisplayFailureEnd::DisplayFailureEnd(std::FILE* err) {
    g_err = err;
    // The handler in place before is kept here, and the destructor puts it back.
    g_previous = qInstallMessageHandler(endOnFatal);
}

DisplayFailureEnd::~DisplayFailureEnd() {
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

} // namespace vornic
