// The main menu: seven headings along the top, six with a pull-down. It
// remembers the heading, each pull-down's selection and whether a pull-down
// is open from one call of Play to the next.
#pragma once
#include <cstdint>

struct Menu_group {
  const char* text;
  int16_t locate;  // heading: index of its first entry in sub_menu, or -1
  int16_t num;     // heading: number of entries
  int16_t id;      // heading with a pull-down: selected entry; else the item number
};

class Menu {
 public:
  static int16_t status;       // 1 while a pull-down is open (or counted as open)
  static int16_t num;          // headings
  static int16_t id;           // current heading
  static uint8_t* image_buf;   // the area under the open pull-down; lives while Play runs
  static Menu_group menu_group[7];
  static Menu_group sub_menu[23];
  static const int16_t flag_color[4];
  static const int16_t left, top, wide, high, step;

  // Draws the screen frame, the bar and the flag, over a white screen.
  static void Init();
  // Runs the menu until an item is chosen; returns its number, 1 to 24.
  static int Play();
  static int _Play();
  // One key of _Play's loop: the item chosen, or 0 to read on. Needs image_buf.
  static int DoKey(int key);
  static void SetSubMenu();
  static void ClearSubMenu();
  static void SetMenuHead(int16_t i, int16_t c, int16_t bc);
  static void SetMenuItem();
  static void ClearMenuItem();
  static void WriteMenuItem(int16_t i, int16_t j, int16_t c, int16_t bc);
  static void SetFlag();
  // Paints the work area white.
  static void Clear();
};
