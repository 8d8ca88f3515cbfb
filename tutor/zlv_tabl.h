// The code table "szl.dat", resident in memory, and the lookups between
// Zelvan codes and GB 2312 texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One block per first letter (a is 0): the section's bytes, then a 0 byte
// so that a scan looking one byte past the end stops there.
extern uint8_t* table[26];
extern uint16_t table_len[26];

// Sizes of the callers' result buffers.
constexpr size_t ZLV_LIST_SIZE = 20000;    // candidate list of the composer
constexpr size_t ZLV_ELEMENT_SIZE = 200;   // one key's elements (element drill)
constexpr size_t ZLV_SECTION_SIZE = 8000;  // a whole section (phrase drill)

// Loads "szl.dat" (current directory, then PATH); a missing, unreadable or
// damaged file ends the program with a message.
void zlv_init();
// Loads a given file; used by zlv_init and by tests.
void zlv_load(const char* path);
// Makes the `size` bytes of a table file the resident table in place of the
// one before. Returns "", or why the bytes are no table (nothing changes then).
std::string zlv_load_bytes(const uint8_t* data, size_t size);

// Pattern kind: 0 none, 1 "/" then letters, 2 "/" and more wildcards,
// 3 letters only, 4 a letter then wildcards.
int16_t sort_bm(const char* bm);

// The searches write records end to end into `find` and return how many.
// A search never writes more than `cap` bytes: a result that does not fit
// is cut after the last whole record. Text records are the text and a 0;
// text-and-code records (wildcard searches) the character, its code in
// letters and a 0.
int16_t fromZLVtoLM(const char* bm, char* find, size_t cap = ZLV_LIST_SIZE);
int16_t fromZLVtoJNM2(const char* bm, char* find, size_t cap = ZLV_LIST_SIZE);  // all sections, wildcards
int16_t fromZLVtoJNM3(const char* bm, char* find, size_t cap = ZLV_LIST_SIZE);  // exact code
int16_t fromZLVtoJNM4(const char* bm, char* find, size_t cap = ZLV_LIST_SIZE);  // one section, wildcards
int16_t fromZLVtoJNM6(const char* bm, char* find, size_t cap = ZLV_LIST_SIZE);  // whole section of bm[0]

// Code of the first entry of sections b..z whose whole text is the `len`
// bytes of `word`: zlv_str gets the letters, 0 for missing ones, and a 0 at
// index 4; zlv_str[0] = 0 when there is none.
void fromLMtoZLV(const char* word, int len, char* zlv_str);
// Every code of sections b..z whose text is exactly those bytes, in table order.
std::vector<std::string> CodesOf(const char* word, int len);

// Second to fourth letter of a code <-> its 2-byte code unit.
void zlvchange(const char* bm, uint8_t* pt);
void AntiChange(const uint8_t* pt, char* bm);
