// Stroke order from stroke data: each stroke of a character, in writing
// order, as one of the five classes of the code (Stroke in zlvgen.h).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "zlvgen.h"

namespace zlvgen {

struct Point {
  double x = 0, y = 0;  // y grows upwards, as in the stroke data
};
using Median = std::vector<Point>;

// The class of one stroke from its median line. Conventions: a rising
// stroke (提) is 横, 捺 is 点, a vertical with a hook (竖钩) is 竖, every
// other stroke with a turn (竖提 included) is 折.
int classify_stroke(const Median& m);

// Median lines of one stroke-data file ({"strokes": [...], "medians":
// [[[x, y], ...], ...]}). False when the file has no medians.
bool parse_medians(const std::string& json, std::vector<Median>& out);

// Each character's classes as text of 一丨丿丶乙, for the characters of
// `chars` that DIR/<character>.json has.
std::map<std::string, std::string> load_stroke_data(const std::string& dir,
                                                    const std::vector<std::string>& chars);

// Five-class sequences ("h s p n z" letters) of a stroke dictionary: lines
// "character<TAB>letters[...]"; a character may have several, the mainland
// form last.
using StrokeDict = std::map<std::string, std::vector<std::string>>;
bool load_stroke_dict(const std::string& path, StrokeDict& out, std::string& error);

// The strokes of the reviewed characters where the classes read from the
// median lines are wrong.
const std::map<std::string, std::string>& reviewed_strokes();

// The stroke data of every character DIR has, classified, with the reviewed
// strokes in place. Trusted are the reviewed characters and those whose
// classes are the dictionary's mainland form.
StrokeData load_strokes(const std::string& dir, const StrokeDict& dict);

}  // namespace zlvgen
