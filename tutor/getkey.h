#pragma once

#include "platform/keys.h"  // KEY_BS, KEY_ENTER, KEY_ESC, KEY_F1, KEY_UP ...

// Waits for one key: its character code, or KEY_EXTENDED + the scan code.
int GetKey();
