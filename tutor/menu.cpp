/*
 * Draws the main menu bar with its pull-downs and turns keys into item numbers. Play provides the
 * buffer, then _Play feeds keys to DoKey until one yields a nonzero number. The state is static:
 * id picks the heading, that heading's own id picks its entry, and status says whether a pull-down
 * counts as open. Opening saves the screen beneath into image_buf and closing puts it back, so one
 * pull-down must be closed before another opens.
 */
#include "menu.h"

#include <cstddef>
#include <cstdlib>

#include "clearbox.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "screen.h"

// The two-colour displays show only black and white, so the flag is black there; on EGA and VGA it
// is light red.
const int16_t Menu::flag_color[4] = {0, 12, 0, 12};  // CGA, EGA, Hercules, VGA

namespace {

// Entries are padded to the pull-down's 20 columns, so that the highlight
// covers the whole row.
template <size_t N>
constexpr const char* Entry(const char (&text)[N]) {
  // The 21st byte is the terminator. The literals pass only where a Chinese character takes two
  // bytes: four of them and 12 spaces make 20.
  static_assert(N == 21, "a pull-down entry is 20 bytes");
  return text;
}

}  // namespace

int16_t Menu::status = 0;
int16_t Menu::num = 7;
int16_t Menu::id = 0;
uint8_t* Menu::image_buf = nullptr;
const int16_t Menu::left = 2, Menu::top = 8, Menu::wide = 20, Menu::high = 18, Menu::step = 10;

// Each locate is the sum of the entry counts before it (7, 7 + 4 = 11, 11 + 2 = 13), so a new
// entry also shifts the locate of the pull-downs after it.
Menu_group Menu::menu_group[7] = {
    {"教程", 0, 7, 0},      {"练习", 7, 4, 0},  {"测试", 11, 2, 0}, {"用户管理", 13, 6, 0},
    {"选项", 19, 2, 0},     {"帮助", 21, 2, 0}, {"退出", -1, 0, 22},
};

// Items 23 and 24 stand last in their pull-downs, so that the others keep
// their places.
Menu_group Menu::sub_menu[23] = {
    {Entry("概述                "), -1, 0, 1},
    {Entry("基本概念            "), -1, 0, 2},
    {Entry("字元布局            "), -1, 0, 3},
    {Entry("拆字规则            "), -1, 0, 4},
    {Entry("单字取码            "), -1, 0, 5},
    {Entry("词组取码            "), -1, 0, 6},
    {Entry("拆字示例            "), -1, 0, 7},
    {Entry("字元练习            "), -1, 0, 8},
    {Entry("单字练习            "), -1, 0, 9},
    {Entry("词组练习            "), -1, 0, 10},
    {Entry("弱字练习            "), -1, 0, 23},
    {Entry("综合测试            "), -1, 0, 11},
    {Entry("自由测试            "), -1, 0, 12},
    {Entry("个人纪录            "), -1, 0, 13},
    {Entry("龙虎榜              "), -1, 0, 14},
    {Entry("初始化个人纪录      "), -1, 0, 15},
    {Entry("初始化用户表        "), -1, 0, 16},
    {Entry("重新注册            "), -1, 0, 17},
    {Entry("学习记录            "), -1, 0, 24},
    {Entry("单字练习难度设置    "), -1, 0, 18},
    {Entry("声音                "), -1, 0, 19},
    {Entry("使用说明            "), -1, 0, 20},
    {Entry("版本信息            "), -1, 0, 21},
};

namespace {

// Left pixel of heading i, and the pull-down area under it.
int HeadX(int i) { return 8 * (Menu::left - 1) + 8 * Menu::step * i; }

struct Area {
  int x1, y1, x2, y2;
};

// For heading 0 this gives (7, 26) to (168, 153): a one-pixel frame around 160 by 126 pixels of
// entries, its top edge on the line under the bar.
Area PullDown(int i) {
  int x = HeadX(i);
  return {x - 1, Menu::top + 18, x + 8 * Menu::wide, Menu::top + 19 + Menu::menu_group[i].num * Menu::high};
}

bool HasPullDown() { return Menu::menu_group[Menu::id].num > 0; }

void Normal(int i) { Menu::SetMenuHead(int16_t(i), 0, 15); }
void Highlight(int i) { Menu::SetMenuHead(int16_t(i), 15, 1); }

// Left or Right: the neighbouring heading, the pull-down following along.
void Move(int by) {
  Normal(Menu::id);
  // ClearSubMenu finds its area through id, so it has to run before id changes. On the heading
  // without a pull-down status stays 1, and the next move opens one again.
  if (Menu::status == 1) Menu::ClearSubMenu();
  // Adding num keeps the remainder from going negative: left from heading 0 gives (0 - 1 + 7) % 7
  // = 6.
  Menu::id = int16_t((Menu::id + by + Menu::num) % Menu::num);
  Highlight(Menu::id);
  if (Menu::status == 1) Menu::SetSubMenu();
}

// Down or Up in an open pull-down, wrapping at both ends.
void Select(int by) {
  Menu_group& h = Menu::menu_group[Menu::id];
  Menu::SetMenuItem();
  // Divides by the entry count, so DoKey checks HasPullDown before it calls here.
  h.id = int16_t((h.id + by + h.num) % h.num);
  Menu::ClearMenuItem();
}

}  // namespace

void Menu::Init() {
  ClearReg();
  const int w = graph_screen.ScrWide, h = graph_screen.ScrHigh;
  bgi::setcolor(7);
  bgi::rectangle(0, 0, w - 1, h - 1);
  bgi::rectangle(1, 1, w - 2, h - 2);
  bgi::setcolor(0);
  bgi::rectangle(2, 2, w - 3, h - 3);
  bgi::line(2, top + 18, w - 3, top + 18);
  for (int i = 0; i < num; ++i) Normal(i);
  SetFlag();
}

int Menu::Play() {
  // A pull-down is 162 pixels wide against 161 here, but both pack into 21 bytes a row. The 181
  // rows hold up to nine entries (164 rows); ten would need 182.
  image_buf = static_cast<uint8_t*>(std::malloc(bgi::imagesize(0, 0, 160, 180)));
  if (!image_buf) dos::fatal("Error : Memory overflow!");
  int re = _Play();
  std::free(image_buf);
  image_buf = nullptr;
  return re;
}

int Menu::_Play() {
  Highlight(id);
  // Choosing an entry leaves status at 1, so the next Play reopens the pull-down where it was.
  if (status == 1) SetSubMenu();
  for (;;)
    if (int re = DoKey(GetKey())) return re;
}

int Menu::DoKey(int key) {
  switch (key) {
    case KEY_LEFT: Move(-1); break;
    case KEY_RIGHT: Move(1); break;
    case KEY_DOWN:
    case KEY_UP:
      if (!HasPullDown()) break;
      if (status == 1) {
        Select(key == KEY_DOWN ? 1 : -1);
      } else if (key == KEY_DOWN) {
        SetSubMenu();
        status = 1;
      }
      break;
    case KEY_ENTER:
      if (!HasPullDown()) {
        Normal(id);
        return menu_group[id].id;
      }
      if (status == 1) {
        Normal(id);
        ClearSubMenu();
        // With the fourth entry under heading 1 selected, 7 + 3 = 10 leads to item 23.
        return sub_menu[menu_group[id].locate + menu_group[id].id].id;
      }
      SetSubMenu();
      status = 1;
      break;
    case KEY_ESC:
      if (status == 1) {
        ClearSubMenu();
        status = 0;
      }
      break;
    default: break;
  }
  return 0;
}

void Menu::SetSubMenu() {
  if (!HasPullDown()) return;
  const Area a = PullDown(id);
  // Must come before the entries are drawn, or they would be saved as background.
  bgi::getimage(a.x1, a.y1, a.x2, a.y2, image_buf);
  for (int j = 0; j < menu_group[id].num; ++j)
    if (j == menu_group[id].id) WriteMenuItem(id, int16_t(j), 15, 1);
    else WriteMenuItem(id, int16_t(j), 0, 15);
  ClearReg();
  bgi::setcolor(0);
  bgi::rectangle(a.x1, a.y1, a.x2, a.y2);
}

// The glyph writers leave the map mask on one plane: restore it first, or
// the saved area would come back in one plane only.
void Menu::ClearSubMenu() {
  if (!HasPullDown()) return;
  const Area a = PullDown(id);
  ClearReg();
  bgi::putimage(a.x1, a.y1, image_buf, bgi::COPY_PUT);
}

void Menu::SetMenuHead(int16_t i, int16_t c, int16_t bc) {
  hanzi.PutString(uint16_t(left + step * i), uint16_t(top), uint8_t(c), uint8_t(bc), "%s", menu_group[i].text);
}

// SetMenuItem draws the selected entry plain and ClearMenuItem draws it highlighted; Select calls
// them before and after moving the selection.
void Menu::SetMenuItem() { WriteMenuItem(id, menu_group[id].id, 0, 15); }
void Menu::ClearMenuItem() { WriteMenuItem(id, menu_group[id].id, 15, 1); }

void Menu::WriteMenuItem(int16_t i, int16_t j, int16_t c, int16_t bc) {
  hanzi.PutString(uint16_t(left + step * i), uint16_t(top + 19 + j * high), uint8_t(c), uint8_t(bc), "%s",
                  sub_menu[menu_group[i].locate + j].text);
}

void Menu::SetFlag() {
  // Two brackets of two bytes and five letters take nine columns, MaxCol - 8 to MaxCol.
  hanzi.PutString(uint16_t(graph_screen.MaxCol - 8), uint16_t(top), uint8_t(flag_color[graph_driver.graph_driver]),
                  15, "【Kesti】");
}

void Menu::Clear() {
  // Starts just inside the three nested frames and below the line at top + 18, so that they
  // survive.
  ClearBox(3, int16_t(top + 19), int16_t(graph_screen.ScrWide - 4), int16_t(graph_screen.ScrHigh - 28), 1, 15);
}
