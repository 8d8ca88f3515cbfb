// The user register "user.tst" and the current learner's record.
#pragma once
#include <cstdint>
#include <vector>

// One record of the register: 31 bytes on disk, scores little-endian.
struct User_unit {
  char name[21];
  int16_t zylx, dzlx, czlx, zhcs, zycs;
};

struct User_para {
  int16_t x, y, num, wx, wy, sc1, sc2;
};

class User {
 public:
  // Layout of the login screens, from user_para by display index.
  int16_t menu_x, menu_y, menu_num, win_x, win_y, show_color1, show_color2;
  // The current learner: best speeds of the three drills and two tests.
  char name[21];
  int16_t zylx, dzlx, czlx, zhcs, zycs;
  // The scores ClearUnit set to 0 since the last Save, a bit each in the
  // order above: Save writes them as they are instead of keeping a better
  // one on file.
  uint8_t reset;

  static const int16_t size;  // bytes of a record in the file
  static const User_para user_para[4];

  // Login: pick a name from the register or register a new one. 1 when a
  // learner is current afterwards, 0 when the list was left with Esc (the
  // record in memory is then unchanged).
  int Init();
  void InitPara();
  // The five best scores in a window, until a key.
  void Show();
  // Writes the record over the first one of the same name, or appends it.
  // A best score on file stays when it is higher (another tutor saved it),
  // unless it was reset here; the record in memory takes it.
  void Save();
  // Saves, ranks every learner by the comprehensive test into "lfb.tmp" and
  // shows it in the reader.
  void List();
  // Scores to 0 in memory; the file follows at the next Save.
  void ClearUnit();
  // Empties the register; the current learner stays logged in.
  void ClearUsers();
};

extern User user;

// The leaderboard's order: by zhcs, highest first, ties as a plain
// selection leaves them (from each position on, the first of the highest
// scores is swapped to it).
void RankByZhcs(std::vector<const User_unit*>& rank);
