#include "user.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gen_menu.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/dos.h"
#include "reader.h"
#include "screen.h"
#include "szlv.h"
#include "window.h"

User user;

const int16_t User::size = 31;

const User_para User::user_para[4] = {
    {30, 50, 6, 176, 127, 0, 0},    // CGA
    {30, 80, 12, 176, 260, 12, 9},  // EGA
    {35, 80, 12, 216, 260, 0, 0},   // Hercules
    {30, 150, 12, 176, 330, 12, 9}, // VGA
};

namespace {

constexpr char kRegister[] = "user.tst";
constexpr char kBoard[] = "lfb.tmp";
constexpr int kNameBytes = 20;

// Texts drawn inside a window, as text: names come from the learner and
// from the file.
void Text(const Window& w, int x, int y, int c, int bc, const char* text) {
  hanzi.PutString(uint16_t((w.left + x) / 8 + 1), uint16_t(w.top + y), uint8_t(c), uint8_t(bc), "%s", text);
}

void WriteProtect(const char* message) {
  dos::printf("%s", message);
  dos::printf("Press any key to retry!");
  GetKey();
}

// A record as the file holds it. A name is read as at most 20 bytes and a
// terminator, whatever the file holds there.
User_unit Unpack(const uint8_t* b) {
  User_unit u;
  std::memcpy(u.name, b, sizeof u.name);
  u.name[kNameBytes] = 0;
  int16_t* score[] = {&u.zylx, &u.dzlx, &u.czlx, &u.zhcs, &u.zycs};
  for (int k = 0; k < 5; ++k) *score[k] = int16_t(b[21 + 2 * k] | b[22 + 2 * k] << 8);
  return u;
}

void Pack(const User& u, uint8_t* b) {
  std::memcpy(b, u.name, 21);
  const int16_t score[] = {u.zylx, u.dzlx, u.czlx, u.zhcs, u.zycs};
  for (int k = 0; k < 5; ++k) {
    b[21 + 2 * k] = uint8_t(score[k] & 0xFF);
    b[22 + 2 * k] = uint8_t(uint16_t(score[k]) >> 8);
  }
}

// The register open for one read-modify-write, under an advisory lock so
// that tutors sharing the file take turns. The kernel drops the lock with
// the descriptor, also when a tutor is killed inside.
class Register {
 public:
  explicit Register(int fd = -1) : fd_(fd) {}
  Register(const Register&) = delete;
  Register& operator=(const Register&) = delete;
  ~Register() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  void Lock(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_SETLKW, &l) < 0 && errno == EINTR) {
    }
  }
  void Unlock() { Lock(F_UNLCK); }

  // The number of whole records; a partial last record is not part of the
  // register.
  size_t Records() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? size_t(st.st_size) / User::size : 0;
  }

  std::vector<User_unit> Read() const try {
    std::vector<User_unit> units;
    std::vector<uint8_t> bytes(Records() * User::size);
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t r = ::pread(fd_, bytes.data() + got, bytes.size() - got, off_t(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    for (size_t k = 0; k < got / User::size; ++k) units.push_back(Unpack(&bytes[k * User::size]));
    return units;
  } catch (const std::bad_alloc&) {
    dos::fatal("Error : memory overflow!");
  }

  // Record k in one write, so that the file never holds part of it. Past the
  // whole records a record goes where the next whole one begins.
  void Write(size_t k, const User& u) const {
    uint8_t b[31];
    Pack(u, b);
    size_t put = 0;
    while (put < sizeof b) {
      ssize_t w = ::pwrite(fd_, b + put, sizeof b - put, off_t(k * User::size + put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) dos::fatal("Error: cannot write file user.tst!");
      put += size_t(w);
    }
  }

  void Truncate() const {
    while (::ftruncate(fd_, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

// Opens the register for update, creating it when it is missing.
int OpenOrCreate() {
  int fd = ::open(kRegister, O_RDWR);
  if (fd >= 0) return fd;
  for (;;) {
    int made = ::open(kRegister, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (made >= 0) {
      ::close(made);
      break;
    }
    WriteProtect("Error: Write protect of diskette!\n");
  }
  fd = ::open(kRegister, O_RDWR);
  if (fd < 0) dos::fatal("Error: cannot open file user.tst!");
  return fd;
}

// How a stored name shows in the pick list: the renderer pairs every byte
// from 128 up with the next one, so a lone lead byte at the end shows as a
// blank instead of reaching past the list's 20 columns.
std::string Shown(const char* name) {
  std::string s = name;
  for (size_t i = 0; i < s.size(); i += uint8_t(s[i]) >= 0x80 ? 2 : 1)
    if (uint8_t(s[i]) >= 0x80 && i + 1 == s.size()) s[i] = ' ';
  return s;
}

void Copy(const User_unit& from, User& to) {
  std::memcpy(to.name, from.name, sizeof to.name);
  to.zylx = from.zylx;
  to.dzlx = from.dzlx;
  to.czlx = from.czlx;
  to.zhcs = from.zhcs;
  to.zycs = from.zycs;
}

}  // namespace

void User::InitPara() {
  const User_para& p = user_para[graph_driver.graph_driver];
  menu_x = p.x;
  menu_y = p.y;
  menu_num = p.num;
  win_x = p.wx;
  win_y = p.wy;
  show_color1 = p.sc1;
  show_color2 = p.sc2;
}

int User::Init() {
  InitZlv();
  SetZlvColor(4, 10);
  InitPara();
  Window reg;
  reg.Init(16, 25, int16_t(graph_screen.ScrWide - 32), int16_t(graph_screen.ScrHigh - 31), "用户注册");
  reg.Open();
  reg.Clear(11, 10);

  Register file(OpenOrCreate());
  file.Lock(F_RDLCK);
  const std::vector<User_unit> units = file.Read();
  file.Unlock();

  int re = 0;
  if (!units.empty()) {
    std::vector<std::string> shown;
    for (const User_unit& u : units) shown.push_back(Shown(u.name));
    std::vector<const char*> ind = {"[新用户]            "};
    for (const std::string& s : shown) ind.push_back(s.c_str());
    Gen_menu list;
    list.Init(menu_x, menu_y, ind.data(), int(ind.size()), menu_num, 20, 0);
    re = list.Play();
  }
  if (re == -1) return 0;
  if (re > 0) {
    Copy(units[size_t(re) - 1], *this);
    return 1;
  }

  // A new learner. The name is typed aside, so that a quit meanwhile saves
  // the learner who is still logged in.
  char typed[21];
  std::memset(typed, ' ', kNameBytes);
  typed[kNameBytes] = 0;
  Window win;
  win.Init(win_x, win_y, 280, 36, "新用户的姓名");
  win.Open();
  win.Clear(1, 14);
  Text(win, 0, 9, show_color1, 14, "请输入您的姓名:");
  trademarke();
  bool trail = false;  // the next byte completes a character
  for (int ik = 0; ik < kNameBytes;) {
    Text(win, 120 + 8 * ik, 9, show_color2, 14, "_");
    const int v = GetZlvKey();
    if (v == KEY_ENTER) break;
    if (v == KEY_BS) {
      if (ik == 0) continue;
      if (uint8_t(typed[ik - 1]) >= 0xA0 && ik >= 2) {
        typed[ik - 1] = typed[ik - 2] = ' ';
        ik -= 2;
      } else {
        typed[--ik] = ' ';
      }
    } else if (v < 0x20 || v > 0xFF) {
      continue;  // Esc among them: a new learner cannot back out here
    } else if (v >= 0xA0 && !trail && ik == kNameBytes - 1) {
      break;  // a character that does not fit ends the name before it
    } else {
      trail = v >= 0xA0 && !trail;
      typed[ik++] = char(v);
    }
    Text(win, 120, 9, show_color2, 14, typed);
  }
  // What the engine still holds of the last commit belongs to the name.
  while (ZlvPending()) GetZlvKey();

  std::memcpy(name, typed, sizeof name);
  zylx = dzlx = czlx = zhcs = zycs = 0;
  file.Lock(F_WRLCK);
  file.Write(file.Records(), *this);
  return 1;
}

void User::Show() {
  Window w;
  w.Init(80, int16_t((graph_screen.ScrHigh - 108) / 2 + 8), int16_t(graph_screen.ScrWide - 160), 108,
         "您的个人纪录");
  w.Open();
  w.Clear(1, 15);
  const struct {
    const char* label;
    int16_t value;
  } rows[] = {{"字元练习:", zylx}, {"单字练习:", dzlx}, {"词组练习:", czlx}, {"综合测试:", zhcs}, {"自由测试:", zycs}};
  int y = 0;
  for (const auto& r : rows) {
    Text(w, 0, y, 0, 15, r.label);
    hanzi.PutString(uint16_t((w.left + 80) / 8 + 1), uint16_t(w.top + y), uint8_t(show_color1), 15, "%d", r.value);
    y += 18;
  }
  Text(w, 0, 90, show_color2, 15, "按任意键继续。");
  GetKey();
  w.Close();
}

void User::Save() {
  Register file(::open(kRegister, O_RDWR));
  if (!file.ok()) dos::fatal("Error: cannot open file user.tst!");
  file.Lock(F_WRLCK);
  const std::vector<User_unit> units = file.Read();
  size_t k = 0;
  while (k < units.size() && std::strcmp(units[k].name, name) != 0) ++k;
  file.Write(k, *this);
}

namespace {

// A "^" would end the board's section early: it shows as the full-width
// one. The name keeps its 20 columns where trailing blanks make room.
std::string BoardName(const char* name) {
  std::string s;
  for (const char* p = name; *p; ++p)
    if (*p == '^') s += "＾";
    else s += *p;
  while (s.size() > kNameBytes && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void User::List() {
  Save();
  std::vector<User_unit> units;
  {
    Register file(::open(kRegister, O_RDONLY));
    if (!file.ok()) dos::fatal("user register file lost!");
    file.Lock(F_RDLCK);
    units = file.Read();
  }
  const size_t n = units.size();
  std::vector<const User_unit*> rank;
  for (const User_unit& u : units) rank.push_back(&u);
  // A plain selection by zhcs, highest first; ties fall as it leaves them.
  for (size_t j = 0; j + 1 < n; ++j) {
    size_t p = j;
    for (size_t m = j; m < n; ++m)
      if (rank[m]->zhcs > rank[p]->zhcs) p = m;
    if (p != j) std::swap(rank[j], rank[p]);
  }

  std::FILE* f;
  while (!(f = std::fopen(kBoard, "wb"))) WriteProtect("Error: Write Protected of diskette!\n");
  const char *bar2 = "━━", *bar10 = "━━━━━━━━━━", *bar4 = "━━━━";
  std::fprintf(f, "#0%-4s┳%-20s┳%-8s┳%-8s┳%-8s┳%-8s┳%-8s", bar2, bar10, bar4, bar4, bar4, bar4, bar4);
  std::fprintf(f, "\r\n%-4s┃%-20s┃%-8s┃%-8s┃%-8s┃%-8s┃%-8s", "名次", "姓名", "字元练习", "单字练习", "词组练习",
               "综合测试", "自由测试");
  for (size_t r = 0; r < n; ++r) {
    const User_unit& u = *rank[r];
    std::fprintf(f, "\r\n%-4s╋%-20s╋%-8s╋%-8s╋%-8s╋%-8s╋%-8s", bar2, bar10, bar4, bar4, bar4, bar4, bar4);
    std::fprintf(f, "\r\n%4d┃%-20s┃%-8d┃%-8d┃%-8d┃%-8d┃%-8d", int(r + 1), BoardName(u.name).c_str(), u.zylx, u.dzlx,
                 u.czlx, u.zhcs, u.zycs);
  }
  std::fprintf(f, "\r\n%-4s┻%-20s┻%-8s┻%-8s┻%-8s┻%-8s┻%-8s^", bar2, bar10, bar4, bar4, bar4, bar4, bar4);
  std::fclose(f);
  Reader::Play(0, "龙虎榜", kBoard);
}

void User::ClearUnit() { zylx = dzlx = czlx = zhcs = zycs = 0; }

void User::ClearUsers() {
  int fd;
  // Opened without truncating: the file is emptied only under the lock.
  while ((fd = ::open(kRegister, O_WRONLY | O_CREAT, 0666)) < 0) WriteProtect("Error: Write protect of diskette!\n");
  Register file(fd);
  file.Lock(F_WRLCK);
  file.Truncate();
}
