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

// The keys a key script names (<esc>; <f1> to <f10> give KEY_F1 on), and
// the browser's KeyboardEvent.code of the key that gives each (with Shift
// where `shift`). web/page.js maps browser keys to these codes; the test
// suite checks its map against this table (tests/key_table.cpp).
struct NamedKey {
  const char* token;
  int code;
  const char* browser;
  bool shift;
};
inline constexpr NamedKey kNamedKeys[] = {
    {"esc", KEY_ESC, "Escape", false},     {"enter", KEY_ENTER, "Enter", false},
    {"bs", KEY_BS, "Backspace", false},    {"space", ' ', "Space", false},
    {"tab", KEY_TAB, "Tab", false},        {"lt", '<', "Comma", true},
    {"up", KEY_UP, "ArrowUp", false},      {"down", KEY_DOWN, "ArrowDown", false},
    {"left", KEY_LEFT, "ArrowLeft", false}, {"right", KEY_RIGHT, "ArrowRight", false},
    {"pgup", KEY_PGUP, "PageUp", false},   {"pgdn", KEY_PGDN, "PageDown", false},
    {"home", KEY_HOME, "Home", false},     {"end", KEY_END, "End", false},
    {"ins", KEY_INS, "Insert", false},     {"del", KEY_DEL, "Delete", false},
};
// The keypad without Num Lock: keys 0 to 9 (0 where 5 gives nothing), and
// its decimal point.
inline constexpr int kKeypad[10] = {KEY_INS, KEY_END, KEY_DOWN, KEY_PGDN, KEY_LEFT,
                                    0,       KEY_RIGHT, KEY_HOME, KEY_UP, KEY_PGUP};
inline constexpr int kKeypadPoint = KEY_DEL;
