#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record.h"
#include "splits.h"
#include "zlv_tabl.h"

namespace {

const char* const kNames[kActivities] = {"字元练习", "单字练习", "词组练习", "弱字练习", "综合测试", "自由测试"};

double Accuracy(const RunRow& r) {
  const long all = r.correct + r.errors;
  return all ? r.correct * 100.0 / all : 100;
}

// UTF-8 text padded with blanks to `columns` of a terminal (a character
// outside ASCII takes two).
std::string Pad(const std::string& utf8, size_t columns) {
  size_t width = 0;
  for (unsigned char c : utf8) width += c < 0x80 ? 1 : (c & 0xC0) == 0xC0 ? 2 : 0;
  return utf8 + std::string(width < columns ? columns - width : 0, ' ');
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tutor: %s\n", message.c_str());
  return 1;
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string Field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

int Text(const std::string& only) {
  std::vector<LearnerRuns> learners;
  std::string error;
  if (!Record::Learners(only, learners, error)) return Fail(error);
  if (learners.empty()) return Fail(only.empty() ? "record.db holds no runs" : "record.db holds no runs of " + only);
  zlv_init();
  for (const LearnerRuns& l : learners) {
    std::printf("Learner %s\n", Record::ToUtf8(l.name).c_str());
    for (int a = 0; a < kActivities; ++a) {
      long n = 0;
      for (const auto& [act, r] : l.runs) n += act == Activity(a);
      if (!n) continue;
      std::printf("\n  %s (%s): %ld run%s\n", Record::ToUtf8(kNames[a]).c_str(), ActivityName(Activity(a)), n,
                  n == 1 ? "" : "s");
      std::printf("    %-19s %7s %6s %6s %6s %4s %6s %9s\n", "started", "seconds", "right", "wrong", "F1", "speed",
                  "effect", "accuracy");
      for (const auto& [act, r] : l.runs)
        if (act == Activity(a))
          std::printf("    %-19s %7ld %6ld %6ld %6ld %5d %6d %8.1f%%\n", r.started.c_str(), r.seconds, r.correct,
                      r.errors, r.helps, r.speed, r.effective, Accuracy(r));
    }
    std::vector<ItemRow> weak;
    if (!Record::WeakestOf(l.name, 20, weak, error)) return Fail(error);
    std::printf("\n  Weakest characters (%zu)\n", weak.size());
    if (!weak.empty())
      std::printf("    %-4s %-14s %-14s %6s %6s %6s %4s %8s  %s\n", "char", "codes", "elements", "shown", "right",
                  "wrong", "F1", "mean s", "typed instead");
    for (const ItemRow& r : weak) {
      std::string codes;
      for (const std::string& c : CodesOf(r.text.data(), int(r.text.size()))) codes += (codes.empty() ? "" : " ") + c;
      std::printf("    %s   %-14s %s %6ld %6ld %6ld %4ld %8.1f  %s\n", Record::ToUtf8(r.text).c_str(), codes.c_str(),
                  Pad(Record::ToUtf8(SplitOf(r.text)), 14).c_str(), r.shown, r.correct, r.wrong, r.helps,
                  r.answers ? r.answer_ms / 1000.0 / r.answers : 0.0, Record::ToUtf8(r.instead).c_str());
    }
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : Fail("cannot write the report");
}

int Csv(const char* path) {
  std::vector<LearnerRuns> learners;
  std::string error;
  if (!Record::Learners("", learners, error)) return Fail(error);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return Fail(std::string("cannot write ") + path + ": " + std::strerror(errno));
  // The byte order mark tells a spreadsheet the file is UTF-8.
  std::fputs("\xEF\xBB\xBFlearner,activity,started,seconds,right,wrong,f1,speed,effective,accuracy\r\n", f);
  for (const LearnerRuns& l : learners)
    for (const auto& [a, r] : l.runs)
      std::fprintf(f, "%s,%s,%s,%ld,%ld,%ld,%ld,%d,%d,%.1f\r\n", Field(Record::ToUtf8(l.name)).c_str(),
                   ActivityName(a), r.started.c_str(), r.seconds, r.correct, r.errors, r.helps, r.speed, r.effective,
                   Accuracy(r));
  const bool ok = !std::ferror(f);
  if (std::fclose(f) != 0 || !ok) return Fail(std::string("cannot write ") + path);
  return 0;
}

}  // namespace

int Report(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report") == 0) {
      if (argc > i + 2 || (i + 1 < argc && argv[i + 1][0] == '-') || i != 1)
        return Fail("--report takes one learner's name at most and no other option (see tutor --help)"), 2;
      return Text(i + 1 < argc ? argv[i + 1] : "");
    }
    if (std::strcmp(argv[i], "--report-csv") == 0) {
      if (argc != 3 || i != 1) return Fail("--report-csv takes a file name and no other option (see tutor --help)"), 2;
      return Csv(argv[2]);
    }
  }
  return -1;
}
