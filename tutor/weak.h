// "弱字练习": the single-character drill over the learner's weakest
// characters, mixed with frequent characters they have not met yet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "practice.h"

struct Weak_para {
  int16_t unseen;  // items of a page drawn from the frequent unseen characters
};

class Prac_rz : public Prac_dz {
 public:
  static const Weak_para weak_para[4];
  // How many of the weakest characters a page draws from, and of the most
  // frequent unseen ones.
  static const int kWeakPool, kUnseenPool;

  void Play();
  // A page: `weak_para.unseen` frequent unseen characters, the rest drawn
  // from the weakest by their weakness, in random order. Without a record
  // the whole page comes from the frequent characters of the level.
  void SetPage();

  // The GB 2312 characters of the level in the order of how often the
  // articles of the typing test use them, most used first (those they do
  // not use are not listed).
  static const std::string& Frequent(bool level2);

 private:
  // The characters the learner has seen, read once a run (Record::Seen),
  // and those offered on its pages since, which the record learns of only
  // when the run ends.
  std::vector<bool> seen_;
};
