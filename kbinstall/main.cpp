// Entry of the Windows program (built with -mwindows: no console window).
#include "kbinstall.h"

int main(int argc, char** argv) { return kbinstall_main(argc, argv); }
