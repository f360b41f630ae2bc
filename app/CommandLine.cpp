/*
 * Decides from the arguments alone whether the program starts. It reads them left to right and
 * returns an exit code as soon as one argument settles the run (help, version or an error);
 * otherwise it collects the log level into the caller's choices. Options it does not own pass only
 * when the toolkit would take them, along with the word that follows one.
 */
#include "app/CommandLine.h"

#include <QString>

#include <cstring>
#include <string_view>

namespace vornic {

namespace {

constexpr char kUsage[] =
    "Usage: VornicClient [--help] [--version] [--log-level LEVEL]\n"
    "The operator's program of the meter telemetry system: the monitored objects, their readings and dial\n"
    "pictures, reports and the service journal.\n"
    "\n"
    "  --help               print this and end\n"
    "  --version            print the program's version and end\n"
    "  --log-level LEVEL    how much goes into log/VornicClient.log in the data folder: off, error, warning\n"
    "                       or info (instead of [Log] level in options.ini; info when neither says)\n"
    "\n"
    "Data folder: $XDG_DATA_HOME/Vornic_Client/ (~/.local/share/Vornic_Client/): options.ini, DB/FB_PROJECT.GDB,\n"
    "Backup/, Updates/, log/. ISC_USER and ISC_PASSWORD give the account for a database on a server.\n";

// The toolkit's own options, which it takes with one dash or two and which go on to it.
constexpr std::string_view kToolkitOptions[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "qwindowicon",
                                                "qwindowtitle",
                                                "reverse",
                                                "session",
                                                "style",
                                                "stylesheet",
                                                "widgetcount",
                                                "display",
                                                "geometry",
                                                "name",
                                                "title",
                                                "visual",
                                                "nograb",
                                                "dograb",
                                                "sync",
                                                "qmljsdebugger"};

// Any number of leading dashes is dropped and so is an "=value" tail, so "-style", "--style" and
// "--style=fusion" all come down to "style"; a bare "-" comes down to an empty name and matches
// nothing.
bool isToolkitOption(std::string_view option) {
    while (!option.empty() && option.front() == '-')
        option.remove_prefix(1);
    if (const auto equals = option.find('='); equals != std::string_view::npos)
        option = option.substr(0, equals);
    for (const std::string_view known : kToolkitOptions)
        if (option == known)
            return true;
    return false;
}

} // namespace

int programVersion() {
    return VORNIC_VERSION;
}

// Arguments decide in order: "--bogus --help" ends with 2 before the help is reached, while
// "--help --bogus" prints the usage and ends with 0. A later "--log-level" overwrites an earlier
// one in choices.
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err,
                                     CommandLineChoices& choices) {
    constexpr std::string_view kLogLevel = "--log-level";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kLogLevel || argument.starts_with("--log-level=")) {
            const bool joined = argument != kLogLevel;
            // The separate form given as the last argument has no value to take.
            if (!joined && i + 1 >= argc) {
                std::fputs("VornicClient: --log-level needs a level: off, error, warning or info\n", err);
                return 2;
            }
            // For "--log-level=warning" the value starts one past the name, at "warning". The
            // separate form consumes the next argument, even one that starts with a dash, so i
            // moves past it.
            const char* value = joined ? argv[i] + kLogLevel.size() + 1 : argv[++i];
            choices.logLevel = logLevelNamed(QString::fromLocal8Bit(value));
            if (!choices.logLevel) {
                std::fprintf(err, "VornicClient: unknown log level \"%s\" (off, error, warning or info)\n", value);
                return 2;
            }
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (argument == "--version") {
            std::fprintf(out, "VornicClient %d\n", programVersion());
            return 0;
        }
        // The word after it is passed over whatever it holds; start-up reads and checks it as the
        // earlier process's number.
        if (argument == "--after-pid") {
            ++i; // its number
            continue;
        }
        if (argument.starts_with("-") && !isToolkitOption(argument)) {
            std::fprintf(err, "VornicClient: unknown option %s\n(VornicClient --help lists the options)\n", argv[i]);
            return 2;
        }
        // With "-platform offscreen", "offscreen" follows a toolkit option and passes; a plain
        // word after anything else is refused below.
        if (!argument.starts_with("-") && i > 1 && isToolkitOption(argv[i - 1]))
            continue; // the value of a toolkit option
        if (!argument.starts_with("-")) {
            std::fprintf(err, "VornicClient: unexpected argument %s\n(VornicClient --help lists the options)\n",
                         argv[i]);
            return 2;
        }
    }
    // No argument settled the run, so the program starts with choices as they were filled.
    return std::nullopt;
}

} // namespace vornic
