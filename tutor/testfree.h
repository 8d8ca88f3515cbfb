// The free test "自由测试": whatever the learner types with the Zelvan code,
// row after row on an empty page until Esc, scored for speed only.
#pragma once
#include "testzlv.h"

class Testfree : public Zlvtest {
 public:
  // The whole test; returns when the learner declines another run.
  void Play();
  // One run; the lower-cased key of the result window.
  int _Play();
  int GetPageFree();          // 1 at Esc
  int GetLineFree(int line);  // 1 at Esc
};
