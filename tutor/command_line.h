// The tutor's command line (tutor --help).
#pragma once
#include "platform/host.h"

namespace command_line {

// Parses it into the machine's start-up options. Returns -1 to go on, or an
// exit status (after --help, --version or a bad option, with its message
// printed).
int parse(int argc, char** argv, platform::Options& out);
// The --help text.
const char* help();

}  // namespace command_line
