// The installer's one door to the platform: the real ANSI Win32 API when
// built for Windows, our own simulated platform everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <imm.h>
#else
#include "sim/win32sim.h"
#endif
