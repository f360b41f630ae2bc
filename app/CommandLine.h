#pragma once

#include "base/EventLog.h"

#include <cstdio>
#include <optional>

namespace vornic {

// The version the program reports, as the build gives it.
int programVersion();

// What the command line gives a program that starts.
struct CommandLineChoices {
    std::optional<LogLevel> logLevel; // "--log-level LEVEL": over the settings' [Log] level
};

// What the command line asks before any window is made, any display opened or the data folder touched: --help and
// --version print to out and end with 0; an option the program does not know, and "--log-level" without one of its
// levels, end with a message on err and 2. Nothing when the program is to start: with no option, with
// "--log-level LEVEL" or "--log-level=LEVEL" (put into choices), with "--after-pid N" (a restart), or with the
// toolkit's own options ("-platform offscreen", "-style …").
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err,
                                     CommandLineChoices& choices);

} // namespace vornic
