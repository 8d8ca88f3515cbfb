#include "set.h"

#include "gen_menu.h"
#include "practice.h"
#include "screen.h"
#include "sound.h"
#include "window.h"

const Set_para Set::para[4] = {
    {170, 58, 300, 100},   // CGA
    {170, 100, 300, 150},  // EGA
    {210, 100, 300, 150},  // Hercules
    {170, 100, 300, 150},  // VGA
};

namespace {

// One option dialog: the pick list centred by the offsets given; the
// chosen index goes into `setting` unless the learner leaves with Esc.
struct Option {
  const char* title;
  int16_t dx, dh, width;
  const char* const* items;
};

void Ask(const Option& o, int16_t& setting, bool sample_sound) {
  const Set_para& p = Set::para[graph_driver.graph_driver];
  Window win;
  win.Init(p.x, p.y, p.w, p.h, o.title);
  win.Open();
  win.Clear(11, 10);
  Gen_menu list;
  list.Init(int16_t((p.x + o.dx) / 8), int16_t(p.y + (p.h - o.dh) / 2), o.items, 2, 2, o.width, setting);
  int re = list.Play();
  if (re >= 0) setting = int16_t(re);
  if (sample_sound && ::Sound::turn == 1) ::Sound::WarnSound();
  win.Close();
}

}  // namespace

void Set::Sound() {
  static const char* const str[2] = {"   关     闭   ", "   打     开   "};
  Ask({"声音设置", 100, 36, 15, str}, ::Sound::turn, true);
}

void Set::Level() {
  static const char* const str[2] = {" 国标一级汉字 ", " 国标二级汉字 "};
  Ask({"单字练习难度设置", 96, 44, 14, str}, Prac_dz::level, false);
}
