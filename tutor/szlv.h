// The input method: composes Zelvan codes from keystrokes, shows the
// candidates on the prompt bar and hands out the chosen text.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZlvPromptRow {
  int help_color;
};
extern const ZlvPromptRow ZlvPromptLine[4];

// Engine state, one for the whole program and kept from screen to screen.
extern char bm[6];          // code being typed, zero-filled behind it
extern int bm_point;        // characters in bm, 0..4
extern int num;             // candidates found for bm
extern int count;           // index of the first candidate on the page shown
extern int list_point;      // byte offset of that candidate in list_buff
extern int page_num;        // candidates on the page shown
extern char* list_buff;     // candidate records, ZLV_LIST_SIZE bytes
extern int zlv_install;     // 1 once the table is loaded
extern int prompt_line;     // pixel row of the prompt bar text
extern int PromptColor, PromptBkColor, help_color;

// A commit never hands out more than this (terminator included).
constexpr size_t ZLV_COMMIT_SIZE = 257;

void InitZlv();
void InitZlvPara(int driver);
void SetZlvColor(int c, int bc);
// A byte of committed text (lead byte first), or a key the engine left
// alone as GetKey gives it. Esc and extended keys always come through.
int GetZlvKey();
// True while bytes of a commit wait to be handed out by GetZlvKey.
bool ZlvPending();
// Feeds one key to the composer: 1 when used. `chin` (ZLV_COMMIT_SIZE
// bytes) receives the committed text, or "" when nothing was committed.
int ZLV(int ch, char* chin);
// F1 help: shows "text [ code ]" for the text str1 and waits for a key
// without taking it; shows nothing when the text has no code.
void PromptZlv(const char* str1, const char* text);
// Blanks the prompt bar from column 3 to 78.
void trademarke();

void ResetBm();
void ShowBm();
void ListPage();
int FindNextPage();
int FindLastPage();
void LoadHanzi(char* hanzi, int pos);
