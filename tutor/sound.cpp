#include "sound.h"

#include "platform/dos.h"

int16_t Sound::turn = 0;

// Timer channel 2 drives the speaker; fre must be at least 19 for the
// divisor to fit in 16 bits.
void Sound::GenSound(uint16_t fre, uint16_t time) {
  uint16_t divisor = uint16_t(1192576u / fre);
  dos::outportb(0x43, 0xB6);
  dos::outportb(0x42, uint8_t(divisor & 0xFF));
  dos::outportb(0x42, uint8_t(divisor >> 8));
  uint8_t gate = dos::inportb(0x61);
  dos::outportb(0x61, gate | 3);
  dos::sound_wait(time);
  dos::outportb(0x61, gate);
}

// A rising sweep, 100 Hz to 4900 Hz.
void Sound::WarnSound() {
  if (turn == 0) return;
  for (uint16_t fre = 100; fre < 5000; fre += 100) GenSound(fre, 9);
}
