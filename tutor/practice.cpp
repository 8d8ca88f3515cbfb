#include "practice.h"

int16_t Prac_dz::level = 0;
