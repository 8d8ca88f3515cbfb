#pragma once

// Key codes: the character code, or 256 + scan code for extended keys.
enum KeyCode {
  KEY_BS = 8, KEY_ENTER = 13, KEY_ESC = 27,
  KEY_F1 = 315, KEY_UP = 328, KEY_PGUP = 329, KEY_LEFT = 331,
  KEY_RIGHT = 333, KEY_DOWN = 336, KEY_PGDN = 337,
};

int GetKey();
