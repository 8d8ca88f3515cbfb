#pragma once
#include <cstdint>

class Sound {
 public:
  static int16_t turn;  // 0 off, 1 on
  static void GenSound(uint16_t fre, uint16_t time);
  static void WarnSound();
};
