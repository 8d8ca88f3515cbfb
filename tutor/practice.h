// The three drills of the menu "练习": a line of items to copy, answered one
// by one until Esc; then the speed per minute, kept as the learner's best
// when it beats it.
#pragma once
#include <cstdint>

#include "platform/dos.h"
#include "record.h"
#include "user.h"
#include "window.h"

struct Prac_para {
  int16_t left, top, wide, CharBkColor, CharColor1, CharColor2;
};

// Whole seconds between two clock readings less than a day apart; a run
// that passes midnight goes on counting into the next day.
long ElapsedSeconds(const dos::time& start, const dos::time& end);
// count × k / seconds, truncated; 0 when no time has passed.
int16_t Speed(long count, long k, long seconds);

// What tells one drill's run from another's.
struct Prac_drill {
  const char* title;         // of the drill window
  const char* result_title;  // of the result window
  const char* unit;          // what the speed counts
  long k;                    // count × k / seconds is the speed per minute
  int16_t User::*record;     // the learner's best, or none
  Activity activity;         // what the learning record calls it
};

class Practice {
 public:
  char buf[100];  // the page's items as GB 2312 text
  int left;       // column of the first item
  int top;        // text row of the items; the learner's answers go below
  int wide;       // width of the item line in columns
  int CharBkColor, CharColor1, CharColor2;
  int count;      // items answered in this run (bytes in the phrase drill)

  static const Prac_para prac_para[4];
  static Window prac_win;

  // Reseeds the random generator and takes the layout of the display.
  void Init();

 protected:
  // The run all three drills share: pages in the drill window until Esc,
  // then the speed in the result window, until a key.
  template <class D>
  void Run(D& drill, const Prac_drill& d);
  // A titled window below the item line with `text` and "按任意键继续。";
  // returns after a key. Needs Init.
  void Report(const char* title, const char* text);
  // The text cursor to the start of a line, in `colour` on CharBkColor.
  void Line(int row, int colour);
  // The marker under the item at byte offset i of buf.
  void Mark(int i);
  // The learner's answer to the character item[0..1], read through the
  // input method: 1 at Esc (the marker erased), 0 once the character is
  // committed (it is drawn at the text cursor). F1 shows the code of
  // `help` on the prompt bar with `label`. Other characters committed go
  // to the learning record as wrong.
  int Answer(const char* item, const char* help, const char* label);
  // Esc: the marker at the text cursor erased; GetPage's 1.
  int Leave();
  void Help(const char* text, const char* label);
};

// "字元练习": each element is answered with the key that carries it.
class Prac_zy : public Practice {
 public:
  void Play();
  void SetPage();
  int GetPage();  // 0 when the page is done, 1 at Esc
};

// "单字练习": random GB 2312 characters typed with their codes.
class Prac_dz : public Practice {
 public:
  static int16_t level;  // 0: level-1 characters only; otherwise levels 1 and 2
  void Play();
  void SetPage();
  int GetPage();
  // The character at offset i of the page: a random one of the level.
  void RandomCharacter(int i);
};

// "词组练习": random phrases of the code table typed with their codes.
class Prac_cz : public Practice {
 public:
  // One random entry of the code table into buf (41 bytes) when it is a
  // phrase; else buf[0] = 0.
  void GetCZ(char* buf);
  void Play();
  void SetPage();
  int GetPage();
};
