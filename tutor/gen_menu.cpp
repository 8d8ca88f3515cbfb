#include "gen_menu.h"

#include "clearbox.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "screen.h"

const int16_t Gen_menu::edge_color[4] = {0, 12, 0, 12};  // CGA, EGA, Hercules, VGA

int16_t Gen_menu::wide;
const int16_t Gen_menu::high = 18;

void Gen_menu::Init(int16_t x, int16_t y, const char* const* items, int n, int16_t s, int16_t w, int i) {
  left = x;
  top = y;
  menu_group = items;
  num = n;
  size = s;
  id = i;
  wide = w;
  begin = size - 1 < id ? id - size + 1 : 0;
}

int Gen_menu::Play() {
  const int x = 8 * (left - 1), h = size * high;
  ClearBox(int16_t(x), top, int16_t(x + 8 * wide - 1), int16_t(top + h - 1), 1, 14);
  bgi::setcolor(edge_color[graph_driver.graph_driver]);
  bgi::rectangle(x - 1, top - 1, x + 8 * wide, top + h);
  bgi::setcolor(12);
  for (int e = 1; e <= 2; ++e) bgi::rectangle(x - 1 - e, top - 1 - e, x + 8 * wide + e, top + h + e);
  SetMenu();
  for (;;) {
    switch (GetKey()) {
      case KEY_UP:
        if (id == 0) break;
        if (begin == id) {
          --id;
          --begin;
          SetMenu();
        } else {
          SetMenuItem();
          --id;
          ClearMenuItem();
        }
        break;
      case KEY_DOWN:
        if (id == num - 1) break;
        if (id + 1 - begin >= size) {
          ++id;
          ++begin;
          SetMenu();
        } else {
          SetMenuItem();
          ++id;
          ClearMenuItem();
        }
        break;
      case KEY_ENTER: return id;
      case KEY_ESC: return -1;
      default: break;
    }
  }
}

void Gen_menu::SetMenu() {
  for (int i = 0; i < size && begin + i < num; ++i)
    if (begin + i == id) WriteMenuItem(int16_t(i), 14, 5);
    else WriteMenuItem(int16_t(i), 0, 14);
}

void Gen_menu::SetMenuItem() { WriteMenuItem(int16_t(id - begin), 0, 14); }
void Gen_menu::ClearMenuItem() { WriteMenuItem(int16_t(id - begin), 14, 5); }

void Gen_menu::WriteMenuItem(int16_t i, int16_t c, int16_t bc) {
  hanzi.PutString(uint16_t(left), uint16_t(top + i * high), uint8_t(c), uint8_t(bc), "%s", menu_group[begin + i]);
}
