// szlc: compiles the code table between its text form and "szl.dat", and
// checks a compiled table against everything the tutor relies on.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "gb2312.h"
#include "input.h"
#include "szlc_export.h"
#include "szlc_stats.h"
#include "szlfile.h"
#include "zlv_file.h"

namespace {

// The exit statuses at the end of this text are kept by the code below: usage() supplies the 2,
// while build, dump and check return 1 for input they reject. Change the text and the code
// together.
const char kHelp[] =
    "Usage: szlc COMMAND ...\n"
    "Compiles and checks the Zelvan code table \"szl.dat\".\n"
    "\n"
    "  szlc build TABLE -o OUT   compile the text form TABLE into OUT\n"
    "  szlc dump FILE            print FILE in the text form (UTF-8) on standard output\n"
    "  szlc check FILE           check FILE against what the tutor relies on\n"
    "  szlc stats FILE --freq DICT [--words N] [--with-elements]\n"
    "                            typing-cost figures of a table (szlc stats --help)\n"
    "  szlc export [--rime DIR] [--fcitx5 DIR] TABLE\n"
    "                            write TABLE (text form or szl.dat) as a Rime schema\n"
    "                            and an fcitx5 table input method (szlc export --help)\n"
    "  szlc --help               show this text\n"
    "  szlc --version            show the version\n"
    "\n"
    "Text form: UTF-8, one entry a line, CODE<TAB>TEXT. CODE is 1 to 4 lower-case\n"
    "letters, TEXT 1 to 20 full-width GB 2312 characters. Lines of one code keep\n"
    "their order as candidates. Lines starting with '#' and empty lines are skipped.\n"
    "Building a dump gives back the same file byte for byte; dump refuses a file\n"
    "the tutor would not load, or one that a dump cannot give back.\n"
    "\n"
    "Exit status: 0 success (check: the file is sound), 1 bad input or a check\n"
    "that failed, 2 bad command line.\n";

// Buffers of the tutor that the table's results must fit.
constexpr long kCandidateBuffer = 20000;  // candidate list of the composer
// The breach messages spell these limits out as plain numbers ("at most 8000"), so a changed
// constant needs its message changed too, as well as the figures in the summary of cmd_check.
constexpr long kSectionBuffer = 8000;     // whole-section listing of the phrase drill
constexpr long kElementBuffer = 200;      // one key's elements in the element drill
// This agrees with the 200 bytes above: an element is one two-byte character plus one byte, so 66
// of them list in 198 bytes and 67 would need 201.
constexpr int kMaxElements = 66;
// Counted in GB 2312 bytes, two a character, so 40 is the 20 characters that the text form allows.
constexpr size_t kMaxPhraseBytes = 40;
using zlv_file::kHeader;
using zlv_file::kSectionLimit;

// Returns the status for a bad command line, so that a caller can report and leave in one
// statement.
int usage(const char* why) {
  std::fprintf(stderr, "szlc: %s\nTry 'szlc --help'.\n", why);
  return 2;
}

// Parses the text form into entries, compiles them in memory and opens OUT only when nothing is
// left to reject, so bad input leaves an existing OUT as it was. The arguments start after the
// command word.
int cmd_build(int argc, char** argv) {
  std::string in, out;
  for (int i = 0; i < argc; i++) {
    if (!std::strcmp(argv[i], "-o")) {
      if (i + 1 == argc) return usage("build: -o needs a file");
      out = argv[++i];
    } else if (in.empty() && argv[i][0] != '-') in = argv[i];
    else return usage((std::string("build: unexpected argument '") + argv[i] + "'").c_str());
  }
  // Needed after the loop because either part may be missing altogether; -o and TABLE are accepted
  // in either order.
  if (in.empty() || out.empty()) return usage("build needs TABLE and -o OUT");
  std::vector<szl::Entry> entries;
  std::string error;
  if (!szl::parse_text(in, entries, error)) {
    std::fprintf(stderr, "szlc: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> dat = szl::build_dat(entries);
  // An empty string means that all sections fit. This has to come before fopen, since mode "wb"
  // empties the file at once.
  if (std::string why = szl::oversized_section(dat); !why.empty()) {
    std::fprintf(stderr, "szlc: %s: %s\n", in.c_str(), why.c_str());
    return 1;
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  // The result of fclose counts as well: buffered bytes may reach the disk only then, and a full
  // disk can first show up there.
  if (!f || std::fwrite(dat.data(), 1, dat.size(), f) != dat.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "szlc: %s: cannot write file\n", out.c_str());
    return 1;
  }
  return 0;
}

// Reads the compiled file into entries and prints them in the order read_dat gives, which matters
// because lines of one code keep their order as candidates.
int cmd_dump(int argc, char** argv) {
  if (argc != 1) return usage("dump needs exactly one FILE");
  std::vector<szl::Entry> entries;
  std::string error;
  if (!szl::read_dat(argv[0], entries, error)) {
    std::fprintf(stderr, "szlc: %s\n", error.c_str());
    return 1;
  }
  // The whole text is collected first, so an entry that cannot be converted leaves standard output
  // empty instead of holding half a table.
  std::string out;
  for (const szl::Entry& e : entries) {
    std::string utf8;
    if (!gb2312::to_utf8(e.text, utf8)) {
      std::fprintf(stderr, "szlc: %s: entry '%s': text is not GB 2312\n", argv[0], e.code.c_str());
      return 1;
    }
    out += e.code + "\t" + utf8 + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// ---- check ----

struct RawEntry {
  // 0 to 25 for 'a' to 'z'. It is also the first letter of the code, which the code unit itself
  // does not store.
  int section;
  uint32_t at;        // offset of the code unit in its section
  uint8_t unit[2];
  int letters;        // letters of the whole code, 1 to 4
  // Ends in '?' when the code unit was malformed; check_candidates relies on that mark to leave
  // the entry out.
  std::string code;   // the code in letters
  // Stays in GB 2312, two bytes a character, so size() == 2 means a single character. It also
  // holds units that were reported as invalid, which keeps the length figures true to the file.
  std::string text;   // text bytes
};

// Collects the breaches of one file. The check functions report here and carry on, so one run
// shows as many problems as it can; cmd_check takes its verdict from failures().
class Checker {
 public:
  explicit Checker(std::string name) : name_(std::move(name)) {}

  void breach(const char* rule, const std::string& where) {
    // A rule not seen before starts at 0 here. The rule text is the key, so breaches share a quota
    // of 20 printed lines only if they pass the same wording.
    int& n = per_rule_[rule];
    if (++n <= 20) std::printf("%s: %s: %s\n", name_.c_str(), rule, where.c_str());
    failures_++;
  }
  int failures() const { return failures_; }
  // Call this once, after the last rule has run. With 25 breaches of one rule, 20 were printed as
  // they came up and this adds "... 5 more".
  void summarise_suppressed() {
    for (auto& [rule, n] : per_rule_)
      if (n > 20) std::printf("%s: %s: ... %d more\n", name_.c_str(), rule.c_str(), n - 20);
  }

 private:
  std::string name_;
  std::map<std::string, int> per_rule_;
  int failures_ = 0;
};

// Tells whether two bytes form a character that the converter knows. Each answer is remembered, as
// a table repeats the same characters many times: -1 stands for not asked yet, 0 for no and 1 for
// yes.
bool gb2312_pair(uint8_t lead, uint8_t trail) {
  static std::vector<int8_t> known(65536, -1);
  int8_t& k = known[lead << 8 | trail];
  if (k < 0) {
    std::string utf8;
    // The range test comes first, so to_utf8 is asked only about pairs with both bytes in the
    // double-byte area.
    k = lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE &&
        gb2312::to_utf8(std::string{char(lead), char(trail)}, utf8);
  }
  return k;
}

// The offset counts from the start of the section, not of the file; add the section's entry in the
// offset table to find the byte in the file.
std::string section_at(int s, uint32_t at) {
  return "section " + std::string(1, char('a' + s)) + " offset " + std::to_string(at);
}

struct Worst {
  long bytes = 0;
  std::string pattern;
  // Keeps the first of equal sizes, and an offer of 0 bytes changes nothing, so an empty pattern
  // means that nothing was listed.
  void offer(long b, const std::string& p) {
    if (b > bytes) bytes = b, pattern = p;
  }
};

// The 27 offsets of the table and the breaches among them; false when the
// file is too short to hold them.
bool read_offsets(const std::vector<uint8_t>& d, Checker& ck, uint32_t off[27]) {
  if (d.size() < kHeader) {
    ck.breach("file size", std::to_string(d.size()) + " bytes, shorter than the 108-byte offset table");
    return false;
  }
  // The offsets are stored low byte first. The top byte is widened to unsigned before the shift,
  // as a shift by 24 in int could run into the sign bit.
  for (int i = 0; i < 27; i++) off[i] = d[4 * i] | d[4 * i + 1] << 8 | d[4 * i + 2] << 16 | uint32_t(d[4 * i + 3]) << 24;
  if (off[0] < kHeader) ck.breach("offset table", "offset[0] = " + std::to_string(off[0]) + ", inside the offset table (at least 108)");
  if (off[26] != d.size())
    ck.breach("offset table", "offset[26] = " + std::to_string(off[26]) + ", not the file size " + std::to_string(d.size()));
  // Neighbours may be equal, which is an empty section. Section s runs from off[s] up to off[s +
  // 1], and off[26] closes the last one.
  for (int i = 0; i < 26; i++)
    if (off[i + 1] < off[i])
      ck.breach("offset table", "offset[" + std::to_string(i + 1) + "] = " + std::to_string(off[i + 1]) +
                                    " is below offset[" + std::to_string(i) + "] = " + std::to_string(off[i]));
  for (int i = 0; i < 27; i++)
    if (off[i] > d.size())
      ck.breach("offset table", "offset[" + std::to_string(i) + "] = " + std::to_string(off[i]) + " lies past the end of the file");
  // True even after breaches: the offsets are all filled in, and read_entries skips the sections
  // they do not delimit properly.
  return true;
}

// The code unit at `at` of section `s` as an entry; breaches of its letters.
RawEntry code_unit(const uint8_t* p, int s, uint32_t at, Checker& ck) {
  RawEntry e{s, at, {p[at], p[at + 1]}, 1, std::string(1, char('a' + s)), ""};
  // The 15 bits below the top bit hold the second to fourth letters, 5 bits each, with 1 for 'a'
  // and 0 for none. In section 'a' the bytes 0x08 0x64 give 2, 3 and 4, so the code is "abcd".
  int v[3] = {p[at] >> 2, (p[at] & 3) << 3 | p[at + 1] >> 5, p[at + 1] & 31};
  bool ended = false, bad = false;
  for (int i = 0; i < 3; i++) {
    if (v[i] > 26) {
      ck.breach("code unit", section_at(s, at) + ": letter value " + std::to_string(v[i]) + " in position " +
                                 std::to_string(i + 2) + " (1 to 26, or 0 for none)");
      bad = true;
    } else if (v[i] && ended) {
      ck.breach("code unit", section_at(s, at) + ": a letter in position " + std::to_string(i + 2) +
                                 " after the end of the code");
      bad = true;
    }
    // A 0 ends the code, and letters after it are reported but not added. A value over 26 does not
    // end it, so later letters still join the code shown in messages.
    if (!v[i]) ended = true;
    else if (!ended && v[i] <= 26) e.code += char('a' + v[i] - 1), e.letters++;
  }
  if (bad) e.code += "?";
  return e;
}

// Every entry of the sections the offsets delimit soundly, with the
// breaches of section lengths, code units and text units.
std::vector<RawEntry> read_entries(const std::vector<uint8_t>& d, const uint32_t off[27], Checker& ck) {
  std::vector<RawEntry> entries;
  for (int s = 0; s < 26; s++) {
    // The unsigned subtraction below needs this test, as a falling pair would wrap to a huge
    // length. A later offset under 108 has been reported too: either offset[0] is also under 108,
    // or the offsets fall somewhere on the way.
    if (off[s] < kHeader || off[s + 1] < off[s] || off[s + 1] > d.size()) continue;  // reported already
    uint32_t len = off[s + 1] - off[s];
    std::string sec(1, char('a' + s));
    if (len % 2) ck.breach("section length", "section " + sec + " is " + std::to_string(len) + " bytes, an odd length");
    if (len >= kSectionLimit)
      ck.breach("section length", "section " + sec + " is " + std::to_string(len) + " bytes (at most 65531)");
    const uint8_t* p = d.data() + off[s];  // may be the end of the file
    // Steps by whole two-byte units; in a section of odd length the last byte is left unread.
    for (uint32_t at = 0; at + 1 < len; at += 2) {
      // The top bit of the first byte tells the units apart: clear for a code unit, set for text
      // belonging to the code unit before it.
      if (!(p[at] & 0x80)) {
        entries.push_back(code_unit(p, s, at, ck));
        continue;
      }
      // Without the comparison of sections, stray text at the start of a section would be added to
      // the last entry of an earlier one.
      if (entries.empty() || entries.back().section != s) {
        ck.breach("code unit", section_at(s, at) + ": the section begins with a text unit, not a code unit");
        continue;
      }
      if (!gb2312_pair(p[at], p[at + 1])) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%02X 0x%02X", p[at], p[at + 1]);
        ck.breach("text unit", section_at(s, at) + " (code " + entries.back().code + "): " + hex +
                                   " is not a GB 2312 character");
      }
      // Appended even when the pair was just reported, so that the length and listing rules count
      // what the file really holds.
      entries.back().text.append((const char*)p + at, 2);
    }
  }
  return entries;
}

// What the entry and listing rules found, for the summary.
struct Listings {
  size_t chars = 0, phrases = 0;
  Worst section, element;
};

// Per-entry rules and the listings of whole sections and one-letter keys.
Listings check_listings(const std::vector<RawEntry>& entries, Checker& ck) {
  Listings out;
  long section_list[26] = {}, element_list[26] = {};
  int elements[26] = {};
  for (const RawEntry& e : entries) {
    std::string where = section_at(e.section, e.at) + " (code " + e.code + ")";
    // Section 'a' is exempt from the rules on empty texts, elements and listings, which is also
    // why the loop over the sections below starts at 1.
    bool in_bz = e.section >= 1;
    if (e.text.empty() && in_bz) ck.breach("empty text", where + ": an entry without text");
    if (e.text.size() > kMaxPhraseBytes)
      ck.breach("phrase length", where + ": " + std::to_string(e.text.size() / 2) + " characters (at most 20)");
    (e.text.size() == 2 ? out.chars : out.phrases)++;
    // Each text takes one byte more than its length in a listing, so a phrase of three characters
    // adds 7.
    section_list[e.section] += e.text.size() + 1;
    if (e.letters == 1 && in_bz) {
      elements[e.section]++;
      element_list[e.section] += e.text.size() + 1;
      if (e.text.size() != 2)
        ck.breach("elements", where + ": a one-letter entry of " + std::to_string(e.text.size() / 2) +
                                  " characters (elements are single characters)");
    }
  }
  for (int s = 1; s < 26; s++) {
    std::string key(1, char('a' + s));
    // A key without any one-letter entry is a breach too, not only one with too many.
    if (elements[s] < 1 || elements[s] > kMaxElements)
      ck.breach("elements", "key " + key + " has " + std::to_string(elements[s]) + " one-letter entries (1 to 66)");
    if (section_list[s] > kSectionBuffer)
      ck.breach("section listing", "section " + key + " lists in " + std::to_string(section_list[s]) +
                                       " bytes (texts plus one byte each; at most 8000)");
    if (element_list[s] > kElementBuffer)
      ck.breach("element listing", "key " + key + " lists its elements in " + std::to_string(element_list[s]) +
                                       " bytes (at most 200)");
    out.section.offer(section_list[s], key);
    out.element.offer(element_list[s], key);
  }
  return out;
}

// The largest result of each pattern kind.
struct Candidates {
  Worst exact, one_section, table_wide;
};

// An exact pattern lists every entry of its code; a wildcard pattern lists
// the single characters whose code has the pattern's length and agrees on
// its letters, each as character, code and terminator. So grouping entries
// by code with each subset of positions masked gives every possible result
// size.
Candidates check_candidates(const std::vector<RawEntry>& entries, Checker& ck) {
  std::unordered_map<std::string, long> exact, table_wide, one_section;
  for (const RawEntry& e : entries) {
    // The letters of a malformed code are not reliable, so it would be grouped under patterns that
    // do not belong to it.
    if (e.code.back() == '?') continue;
    exact[e.code] += e.text.size() + 1;
    if (e.text.size() != 2) continue;
    int n = e.letters;
    // Bit i of the mask turns letter i into '/'. For "abc" the masks 1 to 6 give "/bc", "a/c",
    // "//c", "ab/", "/b/" and "a//", and the character adds 2 + 3 + 1 = 6 bytes to each. Bit 0
    // hides the first letter, which names the section, so those patterns range over the whole
    // table. A one-letter code has only the full mask and adds nothing.
    for (int mask = 1; mask < (1 << n); mask++) {
      if (mask == (1 << n) - 1) continue;  // wildcards only: no search
      std::string pat = e.code;
      for (int i = 0; i < n; i++)
        if (mask >> i & 1) pat[i] = '/';
      (mask & 1 ? table_wide : one_section)[pat] += 2 + n + 1;
    }
  }
  Candidates worst;
  for (auto& [p, b] : exact) worst.exact.offer(b, p);
  for (auto& [p, b] : table_wide) worst.table_wide.offer(b, p);
  for (auto& [p, b] : one_section) worst.one_section.offer(b, p);
  for (const Worst* w : {&worst.exact, &worst.one_section, &worst.table_wide})
    if (w->bytes > kCandidateBuffer)
      ck.breach("candidate buffer", "pattern '" + w->pattern + "' gives " + std::to_string(w->bytes) +
                                        " bytes of candidates (at most 20000)");
  return worst;
}

// Runs the rules in the order their data allows: offsets, then the entries between them, then the
// listings and candidate lists built from the entries. Breaches and figures go to standard output,
// a file that cannot be read to standard error.
int cmd_check(int argc, char** argv) {
  if (argc != 1) return usage("check needs exactly one FILE");
  std::string name = argv[0], bytes, error;
  if (!tool_input::read(name, zlv_file::kMaxSize, bytes, error)) {
    std::fprintf(stderr, "szlc: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> d(bytes.begin(), bytes.end());
  Checker ck(name);
  uint32_t off[27];
  // Too short for an offset table, so there is nothing more to examine; the single breach is
  // already printed and no summary follows.
  if (!read_offsets(d, ck, off)) return 1;
  std::vector<RawEntry> entries = read_entries(d, off, ck);
  Listings lists = check_listings(entries, ck);
  Candidates worst = check_candidates(entries, ck);

  ck.summarise_suppressed();
  std::printf("%s: %s: %zu entries (%zu characters, %zu phrases or empty)\n", name.c_str(),
              ck.failures() ? "FAILED" : "OK", entries.size(), lists.chars, lists.phrases);
  auto fig = [](const Worst& w) {
    return w.pattern.empty() ? std::string("none") : std::to_string(w.bytes) + " bytes ('" + w.pattern + "')";
  };
  std::printf("  largest candidate list: exact %s, wildcard in one section %s, wildcard over all sections %s; buffer 20000\n",
              fig(worst.exact).c_str(), fig(worst.one_section).c_str(), fig(worst.table_wide).c_str());
  std::printf("  largest section listing %s of 8000; largest element listing %s of 200\n", fig(lists.section).c_str(),
              fig(lists.element).c_str());
  if (ck.failures()) std::printf("%s: %d breaches\n", name.c_str(), ck.failures());
  // The count includes breaches whose lines were suppressed, so the status does not depend on what
  // was printed.
  return ck.failures() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("missing command");
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::puts("szlc " ZLV_VERSION);
    return 0;
  }
  if (cmd == "build") return cmd_build(argc - 2, argv + 2);
  if (cmd == "dump") return cmd_dump(argc - 2, argv + 2);
  if (cmd == "check") return cmd_check(argc - 2, argv + 2);
  // Unlike the other commands, stats is handed its own name as argv[0], hence the offset of 1
  // instead of 2.
  if (cmd == "stats") return szlc_stats(argc - 1, argv + 1);
  if (cmd == "export") return szlc_export(argc - 2, argv + 2);
  return usage(("unknown command '" + cmd + "'").c_str());
}
