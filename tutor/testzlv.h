// The comprehensive test "综合测试": a random article of "testtext.txt"
// copied page by page, each text row over an input row, and scored for
// speed, accuracy and effective speed.
#pragma once
#include <cstdint>
#include <cstdio>

#include "window.h"

struct Test_para {
  int16_t WinLeft, WinTop, WinRight, WinBottom, CharBkColor, CharColor1, CharColor2, CharColor3;
};

class Zlvtest {
 public:
  static const Test_para TestPara[4];
  // The page in text columns and rows (from 1), from TestPara.
  static int16_t WinLeft, WinTop, WinRight, WinBottom;
  static int16_t WinWide, WinHigh, WinLines;  // columns, rows, text rows a page
  static int16_t CharBkColor;  // page background
  static int16_t CharColor1;   // the text to copy
  static int16_t CharColor2;   // what is typed right, the cursor, the question
  static int16_t CharColor3;   // what is typed wrong, on colour 0

  static std::FILE* text_fp;      // "testtext.txt", open from InitTest to CloseTest
  static char text_buff[20001];   // the article, then its end mark "^"
  static int text_point;          // where the walks over text_buff stand
  static int art_len;             // bytes of the article
  static int art_num;             // articles in the file
  static int count;               // bytes typed: 2 a Chinese character, 1 any other
  static int error_count;         // bytes typed wrong, counted alike

  // The whole test; returns when the learner declines another run.
  void TestZlv();
  void Init(int driver);
  void InitTest();
  void CloseTest();
  // Loads a random article into text_buff; its length.
  int LoadText();
  // One run over the loaded article; the lower-cased key of the result window.
  int PlayText();
  int SetTextPage();  // 1 when the end mark was drawn
  int GetTextPage();  // 1 at Esc
  int SetTextLine(int line);
  int GetTextLine(int line);
  void ClearPage();

 protected:
  // The window around the page.
  void OpenPage(Window& w, const char* title);
  // The result window "测试成绩", cleared white.
  void OpenResult(Window& w);
  // "再进行一次测试(Y/N)?" at row y of the result window; after a key the
  // window is closed and the key returned in lower case.
  int AskAgain(Window& w, int16_t y);
};
