// The text reader: one section of a sectioned text file in a window,
// scrolled by line or page until Esc.
#pragma once
#include <cstdint>
#include <cstdio>

struct Read_para {
  int16_t WinLeft, WinTop, WinRight, WinBottom, CharBkColor, CharColor;
};

class Reader {
 public:
  static const Read_para ReaderPara[4];
  // Text area in text columns and rows, from 1.
  static int16_t WinLeft, WinTop, WinRight, WinBottom, WinWide, WinHigh, WinLines;
  static int16_t CharBkColor, CharColor;
  static std::FILE* text_fp;
  static char text_buff[20001];  // the section, at most 20000 bytes, then "^"
  static char* text_point;       // first byte of the top row shown

  // Shows section `code` of `filename` titled from `text`; returns after Esc.
  // A file that cannot be opened ends the program.
  static void Play(int code, const char* text, const char* filename);
  static void Init(int driver);
  // A missing section loads as an empty text.
  static void LoadText(int code);
  static void PlayText();
  static void DoUp();
  static void DoDown();
  static void SetPage();
};
