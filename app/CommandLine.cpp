#include "app/CommandLine.h"

#include <cstring>
#include <string_view>

namespace vornic {

namespace {

constexpr char kUsage[] =
    "Usage: VornicClient [--help] [--version]\n"
    "The operator's program of the meter telemetry system: the monitored objects, their readings and dial\n"
    "pictures, reports and the service journal.\n"
    "\n"
    "  --help      print this and end\n"
    "  --version   print the program's version and end\n"
    "\n"
    "Data folder: $XDG_DATA_HOME/Vornic_Client/ (~/.local/share/Vornic_Client/): options.ini, DB/FB_PROJECT.GDB,\n"
    "Backup/, Updates/. ISC_USER and ISC_PASSWORD give the account for a database on a server.\n";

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

std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (argument == "--version") {
            std::fprintf(out, "VornicClient %d\n", VORNIC_VERSION);
            return 0;
        }
        if (argument == "--after-pid") {
            ++i; // its number
            continue;
        }
        if (argument.starts_with("-") && !isToolkitOption(argument)) {
            std::fprintf(err, "VornicClient: unknown option %s\n(VornicClient --help lists the options)\n", argv[i]);
            return 2;
        }
        if (!argument.starts_with("-") && i > 1 && isToolkitOption(argv[i - 1]))
            continue; // the value of a toolkit option
        if (!argument.starts_with("-")) {
            std::fprintf(err, "VornicClient: unexpected argument %s\n(VornicClient --help lists the options)\n",
                         argv[i]);
            return 2;
        }
    }
    return std::nullopt;
}

} // namespace vornic
