#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace vornic {

// What decides whether the toolkit finds a display: the platform asked for ("-platform NAME" on the command line,
// else QT_QPA_PLATFORM, which may list several separated by ';'), "-display NAME", and the X and Wayland displays
// of the environment.
struct DisplaySetting {
    QStringList arguments; // the command line, the program's name first
    QByteArray platform;   // QT_QPA_PLATFORM
    QByteArray display;    // DISPLAY
    QByteArray waylandDisplay;

    static DisplaySetting ofProcess(int argc, char** argv);
};

// Why no window can be shown, in the operator's words, or nothing when a display is there to try: every platform
// asked for (the toolkit's own, X, when none is) opens a display, and none is named.
std::optional<QString> missingDisplay(const DisplaySetting& setting);

// While it lives, a display that the toolkit cannot open (named, but not there or refusing) ends the process with a
// message on err and exit code 1, where the toolkit would abort it with a core dump. Made around the application
// object's construction only: nothing then exists that an orderly end would have to close.
class DisplayFailureEnd final {
public:
    explicit DisplayFailureEnd(std::FILE* err);
    ~DisplayFailureEnd();
    DisplayFailureEnd(const DisplayFailureEnd&) = delete;
    DisplayFailureEnd& operator=(const DisplayFailureEnd&) = delete;
};

} // namespace vornic
