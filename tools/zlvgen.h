// The Zelvan code generator: elements, layout, character and phrase codes.
// All texts are UTF-8; the table is written as "code<TAB>text" lines.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zlvgen {

// One line of the decomposition file: "X:type(part,part,...)".
struct Decomp {
  std::string type;
  std::vector<std::string> parts;
};
using DecompMap = std::unordered_map<std::string, Decomp>;

struct Word {
  std::string text;  // UTF-8
  long long freq = 0;
};

// Reads the decomposition data (plain lines, or the same lines wrapped in a
// JavaScript template string). False with `error` set when nothing usable.
bool load_decomp(const std::string& path, DecompMap& out, std::string& error);
// Reads "word freq [tag]" lines.
bool load_dict(const std::string& path, std::vector<Word>& out, std::string& error);
// The 6763 characters of GB 2312 levels 1 and 2, in GB order, as UTF-8.
std::vector<std::string> gb2312_hanzi();
// Splits UTF-8 text into characters.
std::vector<std::string> utf8_chars(const std::string& s);

enum Stroke { kHeng, kShu, kPie, kDian, kZhe };
enum Shape { kLeftRight, kTopBottom, kEnclosed, kWhole };

struct Element {
  std::string shown;   // the character that stands for it
  char key = 0;        // b..z
  int family = 0;      // first stroke (Stroke)
  std::string strokes; // as 一丨丿丶乙
  long long load = 0;  // listing bytes it brings to its key as a first element
};

// The strokes of characters (and of the components the stroke data has),
// as text of 一丨丿丶乙 in writing order.
struct StrokeData {
  std::map<std::string, std::string> strokes;
  // Characters whose strokes are known right (reviewed, or confirmed by a
  // stroke dictionary); the others may be corrected by their elements.
  std::set<std::string> trusted;
};

struct CharCode {
  std::string ch;
  std::vector<std::string> elems;  // in writing order
  // The character's strokes, and each element's strokes as written in it
  // (one group per element, making up `strokes`).
  std::string strokes;
  std::vector<std::string> elem_strokes;
  // No order of the decomposition's parts fits the strokes: the elements
  // are those the character holds, taken as its strokes come.
  bool regrouped = false;
  Shape shape = kWhole;
  int last_stroke = kHeng;
  std::string full;
  std::string short_code;  // "" or a 2/3-letter prefix of `full`
  std::string rule;        // which rule built `full`
  long long weight = 0;
};

struct Phrase {
  std::string text;
  std::string code;
  long long freq = 0;
};

struct Symbol {
  std::string code;
  std::string text;
  std::string name;
};

struct Entry {
  std::string code;
  std::string text;
};

struct Options {
  int min_element_use = 8;       // an element must start or sit in this many characters
  int own_elements = 300;        // frequent characters that may be elements of their own
  int section_budget = 7600;     // listing bytes per section we allow ourselves
  int max_phrase_chars = 9;      // the phrase drill's F1 help holds 9 characters
  size_t max_phrases = 60000;
  int short_reserve = 300;       // room kept for three-letter short codes
  int layout_moves = 6000000;
};

struct Table {
  std::vector<Element> elements;                 // in key order
  std::map<std::string, CharCode> chars;         // by character
  std::vector<std::string> char_order;           // charset order
  std::vector<Phrase> phrases;
  std::vector<Symbol> symbols;
  std::vector<Entry> entries;                    // the table in file order
};

// Character weights: sum over words of freq times occurrences.
std::unordered_map<std::string, long long> char_weights(const std::vector<Word>& dict);

// Without stroke data the strokes come from the decompositions.
Table generate(const DecompMap& decomp, const std::vector<Word>& dict,
               const std::vector<std::string>& charset, const Options& opt = {},
               const StrokeData& strokes = {});

// Every character of `charset` split as the generator splits it (its first
// two phases alone). `weights` as
// char_weights gives them for the generator's word list.
std::map<std::string, CharCode> element_splits(const DecompMap& decomp,
                                               const std::vector<std::string>& charset,
                                               const std::unordered_map<std::string, long long>& weights,
                                               const Options& opt = {},
                                               const StrokeData& strokes = {});

// The code of a phrase from the full codes of its characters ("" if any lacks one).
std::string phrase_code(const std::vector<std::string>& char_codes);

// Listing bytes of each section (texts plus one byte per entry), indexed by letter.
std::vector<long long> section_listing(const std::vector<Entry>& entries);
// Problems with the limits the tutor relies on; empty when the table is sound.
std::vector<std::string> check_limits(const std::vector<Entry>& entries);

bool write_table(const Table& t, const std::string& path, std::string& error);
bool write_layout(const Table& t, const std::string& path, std::string& error);
bool write_examples(const Table& t, const std::string& path, std::string& error);
// Every character's elements, for the tutor's record screens.
bool write_splits(const Table& t, const std::string& path, std::string& error);

// Reads "--name VALUE" options into `values` (by name) for the tool `tool`;
// --help prints `usage`. -1 when the line is sound, else the exit status.
int parse_options(int argc, char** argv, const char* tool, const char* usage,
                  const std::map<std::string, std::string*>& values);

const char* stroke_name(int s);
const char* shape_name(Shape s);

}  // namespace zlvgen
