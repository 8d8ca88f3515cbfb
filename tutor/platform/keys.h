// Key codes, as GetKey returns them and the front ends deliver them: an
// ordinary key is its character code (1 to 255); a key the console delivers
// as 0 and a scan code is KEY_EXTENDED + that scan code.
#pragma once

enum KeyCode {
  KEY_BS = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27,
  KEY_EXTENDED = 256,
  KEY_F1 = 315, KEY_F10 = 324,  // F2 to F9 in between
  KEY_HOME = 327, KEY_UP = 328, KEY_PGUP = 329, KEY_LEFT = 331, KEY_RIGHT = 333,
  KEY_END = 335, KEY_DOWN = 336, KEY_PGDN = 337, KEY_INS = 338, KEY_DEL = 339,
};
