// The class server's readers of request bodies, names, codes, keys and
// cookies (server/parse.cpp), and the teacher's pages and CSV drawn from
// what they let through (server/pages.cpp). The first byte picks the reader
// (its value mod 8: the seeds begin with a digit).
#include <cstdint>
#include <string>

#include "pages.h"
#include "parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string a, b, why;
  long long n = 0;
  switch (data[0] % 8) {
    case 0: {
      parse::Join j;
      if (parse::join(in, j, why) && (j.name_gb.empty() || j.name_gb.size() > 20)) __builtin_trap();
      break;
    }
    case 1: {
      parse::ScoresBody s;
      if (parse::scores(in, s, why) && parse::register_record("x", s.scores).size() != 31) __builtin_trap();
      break;
    }
    case 2: {
      parse::Journal j;
      if (!parse::journal(in, j, why)) break;
      // What the teacher's pages make of it.
      store::Run r{1, 1, j.learner, j.run.activity, j.run.started, j.run.ended, j.run.seconds, j.run.correct,
                   j.run.errors, j.run.helps, j.run.speed, j.run.effective};
      store::Learner l;
      l.id = 1;
      l.name = j.learner;
      std::vector<store::Weak> weak;
      for (const parse::ItemRow& t : j.items) weak.push_back({t.text, 1, t.shown, t.wrong, t.helps, t.weakness});
      const std::string page = pages::learner_page(l, {r, r}, weak, "csrf");
      if (page.find("<script") != std::string::npos) __builtin_trap();
      pages::runs_csv({r});
      break;
    }
    case 3: parse::epoch_only(in, n, why); break;
    case 4: parse::learner_name(in, a, b, why); break;
    case 5:
      if (parse::join_code(in, a, why) && a.size() != parse::kCodeLength) __builtin_trap();
      break;
    case 6: parse::cookie(in, "zlv_teacher"); break;
    default:
      parse::idempotency_key(in, why);
      parse::id(in, n);
      parse::plain_name(in, 100, a, why);
  }
  return 0;
}
