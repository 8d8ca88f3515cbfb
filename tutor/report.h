// `tutor --report [NAME]` and `tutor --report-csv FILE`: the learning
// record read without a window, in UTF-8.
#pragma once

// When the command line asks for a report, writes it and returns the exit
// status (0, or 1 with a message on standard error); else -1.
int Report(int argc, char** argv);
