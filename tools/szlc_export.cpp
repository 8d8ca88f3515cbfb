// `szlc export`: writes the code table as input methods of the desktop
// frameworks, set up to compose as the tutor does.
//
//   --rime DIR    DIR/zelvan.schema.yaml and DIR/zelvan.dict.yaml, for
//                 Rime's shared or user data folder
//   --fcitx5 DIR  DIR/inputmethod/zelvan.conf and DIR/table/zelvan.main.dict,
//                 laid out as fcitx5's data folder (/usr/share/fcitx5 or
//                 ~/.local/share/fcitx5); the dictionary is compiled by
//                 libime_tabledict (Debian's libime-bin)
#include "szlc_export.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gb2312.h"
#include "input.h"
#include "szlfile.h"
#include "zlv_file.h"

// Loads one code table into a vector of entries, grouped by first letter, and hands that same
// vector to an exporter for each folder given. Each exporter converts every text to UTF-8 before
// it touches its folder, then joins texts and codes by index into the dictionary format its
// framework reads. Failures travel up as a false result with a message in a shared error string,
// which the entry point prints once. The Rime export runs before the fcitx5 one, so a failure in
// the second leaves the finished Rime files in place.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: szlc export [--rime DIR] [--fcitx5 DIR] TABLE\n"
    "  Writes TABLE (the text form or a compiled szl.dat) as input methods that\n"
    "  compose as the tutor does:\n"
    "    --rime DIR    DIR/zelvan.schema.yaml and DIR/zelvan.dict.yaml, for a Rime\n"
    "                  data folder (~/.config/ibus/rime, ~/.local/share/fcitx5/rime)\n"
    "    --fcitx5 DIR  DIR/inputmethod/zelvan.conf and DIR/table/zelvan.main.dict,\n"
    "                  for an fcitx5 data folder (~/.local/share/fcitx5); the\n"
    "                  dictionary is compiled by libime_tabledict (libime-bin)\n"
    "  At least one of them; folders are made as needed, files replaced whole.\n";

// One limit serves both kinds of table, because the kind is only known once the bytes have been
// read.
constexpr size_t kTableLimit = 16 * tool_input::kMiB;

// Returns the exit status so that callers can write `return usage(...)`; 2 marks a wrong command
// line, while failed() gives 1 for work that could not be done.
int usage(const std::string& why) {
  std::fprintf(stderr, "szlc export: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int failed(const std::string& why) {
  std::fprintf(stderr, "szlc export: %s\n", why.c_str());
  return 1;
}

// The entries of a table in the tutor's candidate order: sections a..z,
// the order of the file within each.
bool load_table(const std::string& path, std::vector<szl::Entry>& entries, std::string& error) {
  std::string data;
  if (!tool_input::read(path, kTableLimit, data, error)) return false;
  // A compiled table begins with the offset of section a, 108; a text never
  // holds NUL bytes.
  static const char kDatStart[4] = {char(zlv_file::kHeader), 0, 0, 0};
  // The size test comes first so that memcmp never reads past a shorter file; a file of three
  // bytes therefore goes to the text parser.
  bool dat = data.size() >= 4 && std::memcmp(data.data(), kDatStart, 4) == 0;
  if (!(dat ? szl::parse_dat(path, data, entries, error) : szl::parse_text_data(path, data, entries, error)))
    return false;
  // Only the first letter is compared and the sort is stable, so codes are not put in alphabetical
  // order: ba, ab, b becomes ab, ba, b. A plain sort could reorder the entries of one code and so
  // change its candidate order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const szl::Entry& a, const szl::Entry& b) { return a.code[0] < b.code[0]; });
  // The compiled image is built only for this check and then dropped. It holds text tables to the
  // same section limit as compiled ones, and it needs the entries already grouped by section.
  if (std::string why = szl::oversized_section(szl::build_dat(entries)); !why.empty()) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

// Writes beside the target and renames over it at the end, so a reader finds either the old file
// or the complete new one, and a failed write leaves the old one alone.
bool write_whole(const fs::path& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the fopen below fails and
  // supplies the reason.
  fs::create_directories(path.parent_path(), ec);
  fs::path tmp = path;
  tmp += ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved at once, because fclose and remove may change errno before the message is built.
  int why = errno;
  // fclose flushes what is still buffered, so a full disk may show up only here. The test of ok
  // comes last, so the file is closed even after a failed write, and the first error is the one
  // reported.
  if (f && std::fclose(f) != 0 && ok) ok = false, why = errno;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false, why = errno;
  if (!ok) {
    std::remove(tmp.c_str());
    error = "cannot write " + path.string() + ": " + std::strerror(why);
  }
  return ok;
}

// Text of every entry in UTF-8, in order.
bool utf8_texts(const std::vector<szl::Entry>& entries, std::vector<std::string>& out, std::string& error) {
  for (const szl::Entry& e : entries) {
    std::string u;
    if (!gb2312::to_utf8(e.text, u)) {
      error = "entry '" + e.code + "': text is not GB 2312";
      return false;
    }
    // One text is appended per entry, which keeps out[i] paired with entries[i]; both exporters
    // rely on this, so the caller must pass an empty vector.
    out.push_back(std::move(u));
  }
  return true;
}

// The algebra rules build on each other: abcd first gains /bcd, then a/cd and //cd, and so on to
// 16 spellings, of which erase drops //// and leaves 15. A two-letter code matches only the first
// two rules and keeps three spellings: ab, /b and a/.
std::string rime_schema() {
  return std::string(
      "# Rime schema of the Zelvan shape code for GB 2312 Chinese, written by\n"
      "# `szlc export --rime` from the tutor's code table. It composes as the\n"
      "# tutor does: codes of up to four letters, \"/\" for any one letter; Space\n"
      "# takes the first candidate of the page, 1 to 9 and 0 the numbered ones,\n"
      "# \",\" and \".\" turn the page; a fourth letter that leaves one candidate\n"
      "# commits it, a letter after four commits the first and starts a new code;\n"
      "# Backspace takes back a letter, Enter drops the code.\n"
      "schema:\n"
      "  schema_id: zelvan\n"
      "  name: Zelvan\n"
      "  version: \"" ZLV_VERSION "\"\n"
      "  description: |\n"
      "    Zelvan shape code for the characters and phrases of GB 2312.\n"
      "\n"
      "switches:\n"
      "  - name: ascii_mode\n"
      "    reset: 0\n"
      "    states: [ 中文, 西文 ]\n"
      "\n"
      "# Shift alone switches between Chinese and Latin letters, as Rime's\n"
      "# defaults have it.\n"
      "ascii_composer:\n"
      "  good_old_caps_lock: true\n"
      "  switch_key:\n"
      "    Shift_L: inline_ascii\n"
      "    Shift_R: commit_text\n"
      "    Control_L: noop\n"
      "    Control_R: noop\n"
      "    Caps_Lock: clear\n"
      "    Eisu_toggle: clear\n"
      "\n"
      "# No punctuator: keys that the code does not use reach the program as\n"
      "# they are; full-width punctuation is typed with the codes on \"a\".\n"
      "engine:\n"
      "  processors:\n"
      "    - ascii_composer\n"
      "    - key_binder\n"
      "    - speller\n"
      "    - selector\n"
      "    - navigator\n"
      "    - express_editor\n"
      "  segmentors:\n"
      "    - ascii_segmentor\n"
      "    - abc_segmentor\n"
      "    - fallback_segmentor\n"
      "  translators:\n"
      "    - table_translator\n"
      "\n"
      "speller:\n"
      "  alphabet: \"abcdefghijklmnopqrstuvwxyz/\"\n"
      "  max_code_length: 4\n"
      "  auto_select: true\n"
      "  # a fifth letter after a code without candidates starts a new code\n"
      "  auto_clear: max_length\n"
      "  # \"/\" stands for any letter in any position, never for all of them\n"
      "  algebra:\n"
      "    - derive|^.|/|\n"
      "    - derive|^(.).|$1/|\n"
      "    - derive|^(..).|$1/|\n"
      "    - derive|^(...).|$1/|\n"
      "    - erase|^/+$|\n"
      "\n"
      "# Candidates exactly as the table orders them: no completion of longer\n"
      "# codes, no sentences, no learning.\n"
      "translator:\n"
      "  dictionary: zelvan\n"
      "  enable_charset_filter: false\n"
      "  enable_completion: false\n"
      "  enable_sentence: false\n"
      "  enable_user_dict: false\n"
      "  enable_encoder: false\n"
      "  encode_commit_history: false\n"
      "\n"
      "menu:\n"
      "  page_size: 10\n"
      "\n"
      "# Space selects through key 1, so that on a code without candidates it\n"
      "# reaches the program and the code stays, as other keys do.\n"
      "editor:\n"
      "  char_handler: noop\n"
      "  bindings:\n"
      "    space: noop\n"
      "    BackSpace: back\n"
      "    Return: cancel\n"
      "    Escape: cancel\n"
      "\n"
      "key_binder:\n"
      "  bindings:\n"
      "    - { when: has_menu, accept: space, send: 1 }\n"
      "    - { when: composing, accept: comma, send: Page_Up }\n"
      "    - { when: composing, accept: period, send: Page_Down }\n");
}

bool export_rime(const fs::path& dir, const std::vector<szl::Entry>& entries, std::string& error) {
  std::vector<std::string> texts;
  if (!utf8_texts(entries, texts, error)) return false;
  // The name here must equal the schema's `dictionary` value, and `sort: original` is what makes
  // Rime keep the order of the rows below.
  std::string dict =
      "# Rime dictionary of the Zelvan code, written by `szlc export --rime` from\n"
      "# the tutor's code table: text, code; the entries of a code in candidate order.\n"
      "---\n"
      "name: zelvan\n"
      "version: \"" ZLV_VERSION "\"\n"
      "sort: original\n"
      "use_preset_vocabulary: false\n"
      "...\n"
      "\n";
  for (size_t i = 0; i < entries.size(); i++) dict += texts[i] + "\t" + entries[i].code + "\n";
  // The && stops at the first failure, so the dictionary is written only once the schema is in
  // place.
  return write_whole(dir / "zelvan.schema.yaml", rime_schema(), error) &&
         write_whole(dir / "zelvan.dict.yaml", dict, error);
}

// The File value is relative to the data folder and must match the path export_fcitx5 renames the
// dictionary to.
std::string fcitx5_conf() {
  return
      "# fcitx5 table input method of the Zelvan shape code, written by\n"
      "# `szlc export --fcitx5` from the tutor's code table: candidates in the\n"
      "# table's order, ten to a page, \"/\" for any letter, a fourth letter that\n"
      "# leaves one candidate commits it; no learning, no language model.\n"
      "[InputMethod]\n"
      "Name=Zelvan\n"
      "Label=Z\n"
      "LangCode=zh_CN\n"
      "Addon=table\n"
      "Configurable=True\n"
      "\n"
      "[Table]\n"
      "File=table/zelvan.main.dict\n"
      "OrderPolicy=No\n"
      "NoSortInputLength=0\n"
      "AutoSelect=True\n"
      "AutoSelectLength=-1\n"
      "NoMatchAutoSelectLength=0\n"
      "CommitAfterSelect=True\n"
      "ExactMatch=True\n"
      "MatchingKey=slash\n"
      "Learning=False\n"
      "AutoPhraseLength=0\n"
      "SaveAutoPhraseAfter=-1\n"
      "UseSystemLanguageModel=False\n"
      "UseContextRelatedOrder=False\n"
      "PageSize=10\n"
      "IgnorePunc=True\n"
      "Hint=False\n"
      "\n"
      "[Table/PrevPage]\n"
      "0=comma\n"
      "1=Page_Up\n"
      "\n"
      "[Table/NextPage]\n"
      "0=period\n"
      "1=Page_Down\n";
}

// Runs libime_tabledict SOURCE DEST; "" when it succeeded.
std::string tabledict(const std::string& source, const std::string& dest) {
  const char* tool = "libime_tabledict";
  // The spawn call takes non-const pointers and needs the closing null. No shell is involved, so a
  // path with spaces reaches the tool as one argument.
  char* args[] = {const_cast<char*>(tool), const_cast<char*>(source.c_str()), const_cast<char*>(dest.c_str()),
                  nullptr};
  pid_t pid;
  // posix_spawnp looks the tool up in PATH and returns the error number itself, so e is used here
  // and not errno.
  if (int e = posix_spawnp(&pid, tool, nullptr, nullptr, args, environ); e != 0)
    return std::string("cannot run libime_tabledict (Debian package libime-bin): ") + std::strerror(e);
  int status = 0;
  // A signal can interrupt the wait before the child has ended; only that case is retried.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::string("libime_tabledict: ") + std::strerror(errno);
  // Exit status 0 alone is not enough: the output must exist too, or the caller would have nothing
  // to rename. A run that exits with 0 but leaves no file is reported as "(exit status 0)".
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(dest)) return "";
  return "libime_tabledict failed on " + source +
         (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")" : " (killed)");
}

bool export_fcitx5(const fs::path& dir, const std::vector<szl::Entry>& entries, std::string& error) {
  std::vector<std::string> texts;
  if (!utf8_texts(entries, texts, error)) return false;
  // libime's text form: the keys, the longest code, then "code text" lines.
  std::string source = "KeyCode=abcdefghijklmnopqrstuvwxyz\nLength=4\n[Data]\n";
  // Code first, then text, the reverse of the Rime rows.
  for (size_t i = 0; i < entries.size(); i++) source += entries[i].code + " " + texts[i] + "\n";
  const fs::path dict = dir / "table" / "zelvan.main.dict";
  // Both temporary files sit in the dictionary's own folder, so the final rename stays within one
  // file system. Writing the source also creates that folder before the tool has to put its output
  // there.
  const fs::path src = dir / "table" / "zelvan.main.dict.txt.tmp", out = dir / "table" / "zelvan.main.dict.tmp";
  if (!write_whole(src, source, error)) return false;
  // An empty string means success, so error doubles as the state tested by the steps below.
  error = tabledict(src, out);
  // The source is only input for the tool and goes away whether or not the tool succeeded.
  std::remove(src.c_str());
  if (error.empty() && std::rename(out.c_str(), dict.c_str()) != 0)
    error = "cannot write " + dict.string() + ": " + std::strerror(errno);
  if (!error.empty()) {
    std::remove(out.c_str());
    return false;
  }
  // Written last, so that the input method is announced only after its dictionary is in place.
  return write_whole(dir / "inputmethod" / "zelvan.conf", fcitx5_conf(), error);
}

}  // namespace

int szlc_export(int argc, char** argv) {
  // Empty stands for "not given" in all three, which is why an empty folder argument is refused
  // below.
  std::string rime, fcitx5, table;
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--rime" || arg == "--fcitx5") {
      // The count is tested first, so argv[i + 1] is read only when it is a real argument.
      if (i + 1 == argc || !*argv[i + 1]) return usage(arg + " needs a folder");
      (arg == "--rime" ? rime : fcitx5) = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown option '" + arg + "'");
    } else if (table.empty()) {
      // An empty argument lands here too and leaves table empty, so it ends in the "missing TABLE"
      // message.
      table = arg;
    } else {
      return usage("unexpected argument '" + arg + "'");
    }
  }
  if (table.empty()) return usage("missing TABLE");
  if (rime.empty() && fcitx5.empty()) return usage("nothing to write: give --rime DIR or --fcitx5 DIR");
  std::vector<szl::Entry> entries;
  std::string error;
  if (!load_table(table, entries, error)) return failed(error);
  if (!rime.empty() && !export_rime(rime, entries, error)) return failed(error);
  if (!fcitx5.empty() && !export_fcitx5(fcitx5, entries, error)) return failed(error);
  return 0;
}
