// The vertical pick list: a framed yellow box of `size` rows that shows a
// window onto a longer list and scrolls with the selection.
#pragma once
#include <cstdint>

class Gen_menu {
 public:
  // Counts are ints: the list of learners at login has no fixed limit.
  int id;                         // selected item
  int begin;                      // item shown in the first row
  int num;                        // items
  int16_t size;                   // rows shown
  const char* const* menu_group;  // the item texts, drawn as text
  int16_t left;                   // column of the list
  int16_t top;                    // pixel row of the first row

  static int16_t wide;            // columns; set by every Init
  static const int16_t high;      // pixel height of a row
  static const int16_t edge_color[4];

  // Places the selection i in view. Needs n >= 1 and 0 <= i < n.
  void Init(int16_t x, int16_t y, const char* const* items, int n, int16_t s, int16_t w, int i);
  // Draws the list and runs it: the index chosen with Enter, or -1 for Esc.
  // The list stays on the screen.
  int Play();
  void SetMenu();
  void SetMenuItem();
  void ClearMenuItem();
  void WriteMenuItem(int16_t i, int16_t c, int16_t bc);
};
