#pragma once

#include <cstdio>
#include <optional>

namespace vornic {

// What the command line asks before any window is made, any display opened or the data folder touched: --help and
// --version print to out and end with 0; an option the program does not know ends with a message on err and 2.
// Nothing when the program is to start: with no option, with "--after-pid N" (a restart), or with the toolkit's
// own options ("-platform offscreen", "-style …").
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);

} // namespace vornic
