#include "user.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
// A register is read whole; one past this size (270,600 learners) is
// refused as one that does not fit in memory.
constexpr size_t kRegisterLimit = size_t(8) << 20;

// Texts drawn inside a window, as text: names come from the learner and
// from the file.
void Text(const Window& w, int x, int y, int c, int bc, const char* text) {
  hanzi.PutString(uint16_t((w.left + x) / 8 + 1), uint16_t(w.top + y), uint8_t(c), uint8_t(bc), "%s", text);
}

// A file that cannot be made or written: tried again after a key, the
// reason on standard error.
void WriteProtect(const char* message, const char* file, const std::string& why) {
  std::fprintf(stderr, "tutor: %s: %s\n", file, why.c_str());
  dos::printf("%s", message);
  dos::printf("Press any key to retry!");
  GetKey();
}

// A failure of the register itself: saving the record first, as other
// fatal messages do, would only fail again.
[[noreturn]] void RegisterFatal(const char* message, const std::string& why) {
  dos::on_fatal(nullptr);
  dos::fatal_file(kRegister, why, "%s", message);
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
    if (Records() * User::size > kRegisterLimit)
      RegisterFatal("Error : memory overflow!", "larger than " + std::to_string(kRegisterLimit) + " bytes");
    std::vector<uint8_t> bytes(Records() * User::size);
    const size_t got = Transfer(false, bytes.data(), bytes.size(), 0);
    for (size_t k = 0; k < got / User::size; ++k) units.push_back(Unpack(&bytes[k * User::size]));
    return units;
  } catch (const std::bad_alloc&) {
    RegisterFatal("Error : memory overflow!", std::strerror(ENOMEM));
  }

  // Record k in one write, so that the file never holds part of it. Past the
  // whole records a record goes where the next whole one begins. A write
  // that fails part-way (a full disk, the file-size limit) is undone: the
  // file is left as it was.
  void Write(size_t k, const User& u) const {
    uint8_t b[31];
    Pack(u, b);
    const off_t at = off_t(k * User::size);
    struct stat st;
    if (::fstat(fd_, &st) != 0) RegisterFatal("Error: cannot write file user.tst!", std::strerror(errno));
    uint8_t old[31];
    const size_t had = size_t(std::clamp<off_t>(st.st_size - at, 0, User::size));
    if (Transfer(false, old, had, at) != had) RegisterFatal("Error: cannot write file user.tst!", std::strerror(errno));
    if (Transfer(true, b, sizeof b, at) == sizeof b) return;
    const int err = errno;
    Transfer(true, old, had, at);
    while (::ftruncate(fd_, st.st_size) < 0 && errno == EINTR) {
    }
    RegisterFatal("Error: cannot write file user.tst!", std::strerror(err ? err : ENOSPC));
  }

  void Truncate() const {
    while (::ftruncate(fd_, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  // Up to n bytes at `at`, read or written: how many went; errno says why
  // it stopped short (0 at the end of the file).
  size_t Transfer(bool write, uint8_t* buf, size_t n, off_t at) const {
    size_t done = 0;
    while (done < n) {
      const off_t where = at + off_t(done);
      ssize_t r = write ? ::pwrite(fd_, buf + done, n - done, where) : ::pread(fd_, buf + done, n - done, where);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        if (r == 0) errno = 0;
        break;
      }
      done += size_t(r);
    }
    return done;
  }

  int fd_;
};

// Opens the register for update, creating it when it is missing.
int OpenOrCreate() {
  std::string why;
  int fd = dos::open_regular(kRegister, why, O_RDWR);
  if (fd >= 0) return fd;
  for (;;) {
    int made = dos::open_regular(kRegister, why, O_WRONLY | O_APPEND | O_CREAT);
    if (made >= 0) {
      ::close(made);
      break;
    }
    WriteProtect("Error: Write protect of diskette!\n", kRegister, why);
  }
  fd = dos::open_regular(kRegister, why, O_RDWR);
  if (fd < 0) RegisterFatal("Error: cannot open file user.tst!", why);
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
  to.reset = 0;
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
  reset = 0;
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
  std::string why;
  Register file(dos::open_regular(kRegister, why, O_RDWR));
  if (!file.ok()) RegisterFatal("Error: cannot open file user.tst!", why);
  file.Lock(F_WRLCK);
  const std::vector<User_unit> units = file.Read();
  size_t k = 0;
  while (k < units.size() && std::strcmp(units[k].name, name) != 0) ++k;
  // Another tutor on the same learner (a second window, a second machine
  // on a shared folder) may have saved a better score since the login: a
  // best on file gives way only to a higher one, or to this tutor's reset.
  if (k < units.size()) {
    const User_unit& on_file = units[k];
    int16_t* mine[] = {&zylx, &dzlx, &czlx, &zhcs, &zycs};
    const int16_t theirs[] = {on_file.zylx, on_file.dzlx, on_file.czlx, on_file.zhcs, on_file.zycs};
    for (int i = 0; i < 5; ++i)
      if (!(reset & 1 << i)) *mine[i] = std::max(*mine[i], theirs[i]);
  }
  file.Write(k, *this);
  reset = 0;
}

namespace {

// A name as the reader shows it on the board. A lead byte without its
// trail byte (at the end of a damaged name) would take the frame's "┃"
// after it as its trail: it is written as the blank the reader shows for
// one. A "^" would end the board's section early: it shows as the
// full-width one. The name keeps its 20 columns where trailing blanks make
// room.
std::string BoardName(const char* name) {
  auto lead = [](char c) { return uint8_t(c) >= 0xA0; };
  std::string s;
  for (const char* p = name; *p; ++p)
    if (lead(p[0]) && lead(p[1])) s.append(p++, 2);
    else if (lead(p[0])) s += ' ';
    else if (*p == '^') s += "＾";
    else s += *p;
  while (s.size() > kNameBytes && s.back() == ' ') s.pop_back();
  return s;
}

void PrintBoard(std::FILE* f, const std::vector<const User_unit*>& rank, bool& stopped) {
  const char *bar2 = "━━", *bar10 = "━━━━━━━━━━", *bar4 = "━━━━";
  std::fprintf(f, "#0%-4s┳%-20s┳%-8s┳%-8s┳%-8s┳%-8s┳%-8s", bar2, bar10, bar4, bar4, bar4, bar4, bar4);
  std::fprintf(f, "\r\n%-4s┃%-20s┃%-8s┃%-8s┃%-8s┃%-8s┃%-8s", "名次", "姓名", "字元练习", "单字练习", "词组练习",
               "综合测试", "自由测试");
  for (size_t r = 0; r < rank.size(); ++r) {
    if (r % 4096 == 4095 && (stopped = dos::quit_pending())) return;
    const User_unit& u = *rank[r];
    std::fprintf(f, "\r\n%-4s╋%-20s╋%-8s╋%-8s╋%-8s╋%-8s╋%-8s", bar2, bar10, bar4, bar4, bar4, bar4, bar4);
    std::fprintf(f, "\r\n%4d┃%-20s┃%-8d┃%-8d┃%-8d┃%-8d┃%-8d", int(r + 1), BoardName(u.name).c_str(), u.zylx, u.dzlx,
                 u.czlx, u.zhcs, u.zycs);
  }
  std::fprintf(f, "\r\n%-4s┻%-20s┻%-8s┻%-8s┻%-8s┻%-8s┻%-8s^", bar2, bar10, bar4, bar4, bar4, bar4, bar4);
}

// The board goes into a new file beside lfb.tmp, renamed over it once
// whole: a tutor showing the board meanwhile reads the old one or the new
// one, never a part, and a link named lfb.tmp is replaced, not written
// through. A file that cannot be made or written is retried after a key,
// the reason on standard error. False when a quit request stopped it.
bool WriteBoard(const std::vector<const User_unit*>& rank) {
  static unsigned serial = 0;
  for (;;) {
    // A name no other tutor uses now, on this machine or another one that
    // shares the folder; made as the board itself was, for every reader.
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string temp = std::string(kBoard) + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(++serial) + "-" + std::to_string(now.tv_nsec);
    int fd;
    do fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    bool stopped = false, written = false;
    if (f) {
      PrintBoard(f, rank, stopped);
      written = !std::ferror(f);
      written = std::fclose(f) == 0 && written && !stopped && ::rename(temp.c_str(), kBoard) == 0;
    }
    if (written) return true;
    const int err = errno;
    if (fd >= 0 && !f) ::close(fd);
    if (fd >= 0) ::unlink(temp.c_str());
    if (stopped) return false;
    WriteProtect("Error: Write Protected of diskette!\n", kBoard, std::strerror(err));
  }
}

}  // namespace

void RankByZhcs(std::vector<const User_unit*>& rank) {
  // Position j takes the first of the highest scores from j on, and gives
  // its own record to where that one stood, as a plain selection does step
  // by step. A tree over the positions finds that first highest score:
  // best[i] is the position of it below node i, n for none.
  const size_t n = rank.size();
  size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  std::vector<size_t> best(2 * leaves, n);
  auto pick = [&](size_t a, size_t b) {  // a lies before b
    if (a == n) return b;
    if (b == n) return a;
    return rank[b]->zhcs > rank[a]->zhcs ? b : a;
  };
  auto set = [&](size_t at, size_t to) {
    size_t i = leaves + at;
    best[i] = to;
    for (i /= 2; i; i /= 2) best[i] = pick(best[2 * i], best[2 * i + 1]);
  };
  for (size_t i = 0; i < n; ++i) best[leaves + i] = i;
  for (size_t i = leaves - 1; i; --i) best[i] = pick(best[2 * i], best[2 * i + 1]);
  for (size_t j = 0; j + 1 < n; ++j) {
    const size_t p = best[1];
    if (p != j) {
      std::swap(rank[j], rank[p]);
      set(p, p);
    }
    set(j, n);
  }
}

void User::List() {
  Save();
  std::vector<User_unit> units;
  {
    std::string why;
    Register file(dos::open_regular(kRegister, why));
    if (!file.ok()) RegisterFatal("user register file lost!", why);
    file.Lock(F_RDLCK);
    units = file.Read();
  }
  std::vector<const User_unit*> rank;
  for (const User_unit& u : units) rank.push_back(&u);
  RankByZhcs(rank);
  if (WriteBoard(rank)) Reader::Play(0, "龙虎榜", kBoard);
}

void User::ClearUnit() {
  zylx = dzlx = czlx = zhcs = zycs = 0;
  reset = 0x1F;
}

void User::ClearUsers() {
  int fd;
  // Opened without truncating: the file is emptied only under the lock.
  std::string why;
  while ((fd = dos::open_regular(kRegister, why, O_WRONLY | O_CREAT)) < 0)
    WriteProtect("Error: Write protect of diskette!\n", kRegister, why);
  Register file(fd);
  file.Lock(F_WRLCK);
  file.Truncate();
}
