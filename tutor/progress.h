// "学习记录": the learner's progress from the learning record, one page at a
// time: for each activity the speed of its runs over time beside their
// accuracy, then the weakest characters with their codes.
#pragma once
#include <cstdint>

struct Progress_para {
  int16_t x, y, w, h;      // client area of the window, pixels
  int16_t chart_h;         // height of a chart's plot area, pixels
  int16_t rows;            // weak characters a page
  int16_t speed_color, accuracy_color;  // the lines of the two charts
  int16_t hint_color;      // page number and the closing hint
};

class Progress {
 public:
  static const Progress_para progress_para[4];
  static const int kRuns;      // runs a chart shows, the latest
  static const int kWeakest;   // weak characters listed

  // The pages until Esc; Up and PgUp go back a page, Down and PgDn on.
  static void Play();
  // The learning record's notice, when it has one, in a window until a key.
  static void Notice();
};
