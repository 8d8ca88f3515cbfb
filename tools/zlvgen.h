// The Zelvan code generator: the element chart, the splitting rule, the
// shape rule, character and phrase codes, and the table in file order.
// All texts are UTF-8; the table is written as "code<TAB>text" lines.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zlvgen {

// One line of the decomposition data: "X:type(part,part,...)".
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
// JavaScript template string) into `out`, replacing what it has for the
// same characters; `corrections` may hold no line. False with `error` set
// when nothing usable.
bool load_decomp(const std::string& path, DecompMap& out, std::string& error, bool corrections = false);
// Reads "word freq [tag]" lines.
bool load_dict(const std::string& path, std::vector<Word>& out, std::string& error);
// The 6763 characters of GB 2312 levels 1 and 2, in GB order, as UTF-8.
std::vector<std::string> gb2312_hanzi();
// Whether a UTF-8 character has a GB 2312 code.
bool is_gb2312(const std::string& utf8);
// Splits UTF-8 text into characters.
std::vector<std::string> utf8_chars(const std::string& s);
// Character weights: sum over words of freq times occurrences.
std::unordered_map<std::string, long long> char_weights(const std::vector<Word>& dict);

enum Stroke { kHeng, kShu, kPie, kDian, kZhe };
enum Shape { kLeftRight, kTopBottom, kEnclosed, kOther };

// The keyboard as one grid: row = a stroke (the zone), column = a stroke or
// a shape. The zone of a first stroke is its row's five keys.
char grid_letter(int row, int column);
// The row and column of a key letter b..z; false for a and anything else.
bool grid_cell(char key, int& row, int& column);

// Strokes are kept as text of 一丨丿丶乙; `families` reads them as Stroke values.
std::vector<int> families(const std::string& strokes);

// ---- the element chart (data/zelvan-chart.txt)

// A shape an element takes: the glyph the decomposition data names it by
// and its strokes there. The element's first form is the element as shown.
struct Form {
  std::string glyph;
  std::string shown;    // the GB 2312 glyph it is shown by: its own, or another form's
  std::string strokes;
};

struct Element {
  std::vector<Form> forms;
  char key = 0;
  std::string example;  // a character it is used in
  const std::string& shown() const { return forms.front().shown; }
  const std::string& strokes() const { return forms.front().strokes; }
};

struct Chart {
  std::vector<Element> elements;           // in chart order
  std::map<char, std::string> mnemonic;    // one line per key
  // Look-alike and variant groups as the tutorial shows them.
  std::vector<std::vector<std::string>> groups;
  // What makes a character 包围: a frame of its first division (the
  // glyph the decomposition data names it by), a cover it begins with.
  std::set<std::string> frames, covers;
};

bool load_chart(const std::string& path, Chart& out, std::string& error);
// The key the grid gives an element: its first stroke's zone, and there the
// key of its number of strokes, counted 1 to 5 and on from the first again
// (6 strokes on the first key, 7 on the second ...).
char grid_key(const std::string& strokes);

// ---- strokes

// The reference strokes of characters (a five-class stroke dictionary) with
// the corrections of its errors.
struct StrokeData {
  std::map<std::string, std::string> strokes;
  std::map<std::string, std::string> corrected;  // character -> reason
};

// Stroke dictionary lines "character<TAB>hspnz[...]": several sequences of
// one character keep their order, the mainland form last.
using StrokeDict = std::map<std::string, std::vector<std::string>>;
bool load_stroke_dict(const std::string& path, StrokeDict& out, std::string& error);
// The dictionary's mainland forms with the corrections of `fixes`
// ("character<TAB>strokes<TAB>reason" lines) in place.
bool reference_strokes(const StrokeDict& dict, const std::string& fixes, StrokeData& out,
                       std::string& error);

// ---- the shapes of strokes (hanzi-writer-data's median lines)

struct Point {
  double x = 0, y = 0;  // y grows upwards, as in the stroke data
};
using Median = std::vector<Point>;
// Each glyph's median lines, one per stroke in writing order.
using Medians = std::unordered_map<std::string, std::vector<Median>>;

// ---- splitting and codes

struct CharCode {
  std::string ch;
  std::vector<int> elems;                  // chart indices, in writing order
  std::vector<int> forms;                  // which form of each element
  std::vector<std::string> elem_strokes;   // each element's strokes as written here
  std::string strokes;                     // the character's
  // The structure's parts do not follow one another in the writing (or
  // the data has no structure): the strokes were taken by the largest
  // elements the character holds, one after the other.
  bool by_strokes = false;
  // The parts of the structure split on the way, each with the elements
  // [first, end) it came to.
  struct Part {
    std::string glyph;
    int first, end;
  };
  std::vector<Part> parts;
  Shape shape = kOther;
  std::string full;
  std::string short_code;  // "" or a 2/3-letter prefix of `full`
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
  int section_budget = 8000;  // listing bytes of a section: the phrase drill's buffer
  int max_phrase_chars = 9;   // the phrase drill's F1 help holds 9 characters
};

struct Table {
  Chart chart;
  std::map<std::string, CharCode> chars;   // by character
  std::vector<std::string> char_order;     // charset order
  std::vector<Phrase> phrases;
  std::vector<Symbol> symbols;
  std::vector<Entry> entries;              // the table in file order
};

// Everything the generator reads.
struct SourcePaths {
  std::string chart, decomp, structure, dict, strokes, stroke_fixes, medians;
};
struct Sources {
  Chart chart;
  DecompMap decomp;
  std::vector<Word> dict;
  StrokeDict stroke_dict;
  StrokeData strokes;
  Medians medians;
};
// Loads what `paths` names (structure, stroke fixes and medians may be
// empty); the median lines of `charset` and of the chart's glyphs.
bool load_sources(const SourcePaths& paths, const std::vector<std::string>& charset, Sources& out,
                  std::string& error);

// The decomposition of x in writing order, as the splitting rule reads it.
std::vector<std::string> parts_in_order(const Decomp& d);

// Which characters have a short code, and how long it is (2 or 3): a
// checked-in list, so that one character's change moves no other's code.
using ShortList = std::map<std::string, int>;
bool load_short_list(const std::string& path, ShortList& out, std::string& error);
bool write_short_list(const Table& t, const std::string& path, std::string& error);

// Every character of `charset` split by the rule, with its shape.
std::map<std::string, CharCode> split_all(const DecompMap& decomp, const Chart& chart,
                                          const StrokeData& strokes, const std::vector<std::string>& charset);

// The whole table. Without a short list (null) short codes are handed out
// afresh: each two-letter prefix to the most frequent character that has
// it, then three letters to characters that share their full code while
// their section has room.
Table generate(const DecompMap& decomp, const Chart& chart, const StrokeData& strokes,
               const std::vector<Word>& dict,
               const std::vector<std::string>& charset, const ShortList* shorts,
               const Options& opt = {});

// The code of a phrase from the full codes of its characters ("" if any lacks one).
std::string phrase_code(const std::vector<std::string>& char_codes);

// Listing bytes of each section (texts plus one byte per entry), indexed by letter.
std::vector<long long> section_listing(const std::vector<Entry>& entries);
// Problems with the limits the tutor relies on; empty when the table is sound.
std::vector<std::string> check_limits(const std::vector<Entry>& entries);

bool write_table(const Table& t, const std::string& path, std::string& error);
bool write_layout(const Table& t, const std::string& path, std::string& error);
bool write_examples(const Table& t, const std::string& path, std::string& error);
bool write_splits(const Table& t, const std::string& path, std::string& error);

// Reads "--name VALUE" options into `values` (by name) for the tool `tool`;
// --help prints `usage`. -1 when the line is sound, else the exit status.
int parse_options(int argc, char** argv, const char* tool, const char* usage,
                  const std::map<std::string, std::string*>& values);

const char* stroke_name(int s);
const char* shape_name(Shape s);

}  // namespace zlvgen
