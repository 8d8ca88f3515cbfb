#include "user.h"

User user;

const int16_t User::size = 31;

const User_para User::user_para[4] = {
    {30, 50, 6, 176, 127, 0, 0},    // CGA
    {30, 80, 12, 176, 260, 12, 9},  // EGA
    {35, 80, 12, 216, 260, 0, 0},   // Hercules
    {30, 150, 12, 176, 330, 12, 9}, // VGA
};
