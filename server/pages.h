// The teacher's pages: plain HTML with charts drawn as SVG on the server,
// so that they work without any script; and the CSV export. Every text
// from the database is escaped here.
#pragma once
#include <string>
#include <vector>

#include "store.h"

namespace pages {

std::string escape(const std::string& text);

// The frame of every page: title, who is logged in (with the logout form)
// and the body.
struct Frame {
  std::string title, teacher, csrf;
};
std::string page(const Frame& f, const std::string& body);

std::string login(const std::string& csrf, const std::string& message);
std::string classes(const std::vector<store::ClassInfo>& classes, const std::string& csrf, const std::string& origin);
std::string class_page(const store::ClassInfo& c, const std::vector<store::Learner>& learners,
                       const std::vector<store::Run>& runs, const std::vector<store::Weak>& weak,
                       const std::string& origin);
std::string learner_page(const store::Learner& l, const std::vector<store::Run>& runs,
                         const std::vector<store::Weak>& weak, const std::string& csrf);
// After a new token: the link that lets the learner in on another machine.
std::string new_token(const store::Learner& l, const std::string& link);
std::string message(const std::string& text, const std::string& back);
extern const char* const kStyle;   // /teacher/style.css

// Every run of the class, one line each, with a header line.
std::string runs_csv(const std::vector<store::Run>& runs);

// The leaderboard's order: by the comprehensive test, highest first, ties
// as the tutor's own ranking leaves them (its selection, in join order).
std::vector<size_t> ranking(const std::vector<store::Learner>& learners);

}  // namespace pages
