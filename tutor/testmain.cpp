#include <cstdlib>
#include <cstring>

#include "clearbox.h"
#include "command_line.h"
#include "face.h"
#include "hanzi.h"
#include "menu.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "practice.h"
#include "progress.h"
#include "reader.h"
#include "record.h"
#include "report.h"
#include "screen.h"
#include "set.h"
#include "szlv.h"
#include "testfree.h"
#include "testzlv.h"
#include "user.h"
#include "weak.h"

// The command line sets the machine up (display, key script, free memory)
// before any static object: the font store is built before main and asks it.
static void EarlyStart(int argc, char** argv) {
  // A report reads the learning record and ends before anything is drawn.
  if (int rc = Report(argc, argv); rc >= 0) std::exit(rc);
  static platform::Options o;
  int rc = command_line::parse(argc, argv, o);
  if (rc >= 0) std::exit(rc);
  platform::configure(o);
}
#ifdef __EMSCRIPTEN__
// Only main would get the page's arguments: they are asked for here.
__attribute__((constructor(101))) static void zlv_early_start() {
  static std::vector<char*> args = platform::page_arguments();
  EarlyStart(int(args.size()), args.data());
}
#else
__attribute__((constructor(101))) static void zlv_early_start(int argc, char** argv, char**) { EarlyStart(argc, argv); }
#endif

namespace {

// The work screen after a login: white, the prompt bar black on white, the
// menu bar.
void PrepareScreen() {
  ClearBox(0, 0, int16_t(graph_screen.ScrWide - 1), int16_t(graph_screen.ScrHigh - 1), 1, 15);
  InitZlv();
  SetZlvColor(0, 15);
  Menu::Init();
}

// Leaving as "退出" does: the record saved, graphics closed.
[[noreturn]] void Leave() {
  user.Save();
  bgi::closegraph();
  dos::exit(0);
}

// A fatal message (a file that cannot be read, no memory) loses nothing
// the learner gained.
void SaveRecord() { user.Save(); }

// Saves the record when it changed since the last time. The browser's page
// can be closed at any moment; it asks before every wait, so that a new best
// score is kept as soon as it is shown.
void Keep() {
  static User_unit kept{};
  User_unit now{{}, user.zylx, user.dzlx, user.czlx, user.zhcs, user.zycs};
  std::memcpy(now.name, user.name, sizeof now.name);
  if (std::memcmp(now.name, kept.name, sizeof now.name) == 0 && now.zylx == kept.zylx && now.dzlx == kept.dzlx &&
      now.czlx == kept.czlx && now.zhcs == kept.zhcs && now.zycs == kept.zycs)
    return;
  user.Save();
  kept = now;
}

// The sections of help.hlp and their titles, by menu item.
struct Page {
  int item, section;
  const char* title;
};
constexpr Page kPages[] = {
    {1, 0, "简介"},     {2, 1, "基本概念"}, {3, 2, "字元布局"}, {4, 3, "拆字规则"}, {5, 4, "单字取码"},
    {6, 5, "词组取码"}, {7, 6, "拆字示例"}, {20, 7, "使用说明"}, {21, 8, "版本信息"},
};

}  // namespace

int main() {
#ifdef __EMSCRIPTEN__
  // The page keeps the record on the class's server too, when it came from one.
  Record::OnWrite(platform::page_recorded);
#endif
  StartGraphics();
  face();
  dos::randomize();
  if (!user.Init()) {
    bgi::closegraph();
    return 0;
  }
  Record::Login(user.name);
  dos::on_quit(Leave);
  dos::on_fatal(SaveRecord);
  dos::on_keep(Keep);
  PrepareScreen();
  Progress::Notice();
  for (;;) {
    const int item = Menu::Play();
    for (const Page& p : kPages)
      if (p.item == item) Reader::Play(p.section, p.title, dos::data_path("help.hlp"));
    switch (item) {
      case 8: Prac_zy().Play(); break;
      case 9: Prac_dz().Play(); break;
      case 10: Prac_cz().Play(); break;
      case 11: Zlvtest().TestZlv(); break;
      case 12: Testfree().Play(); break;
      case 13: user.Show(); break;
      case 14: user.List(); break;
      // The learning record forgets along with the register.
      case 15:
        user.ClearUnit();
        Record::ClearLearner();
        break;
      case 16:
        user.ClearUsers();
        Record::ClearAll();
        break;
      case 17:
        ClearReg();
        bgi::cleardevice();
        user.Init();
        Record::Login(user.name);
        PrepareScreen();
        break;
      case 18: Set::Level(); break;
      case 19: Set::Sound(); break;
      case 22: Leave();
      case 23: Prac_rz().Play(); break;
      case 24: Progress::Play(); break;
      default: break;
    }
    Progress::Notice();
  }
}
