// Stroke order from stroke data: each stroke of a character, in writing
// order, as one of the five classes of the code (Stroke in zlvgen.h).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "zlvgen.h"

namespace zlvgen {

// The class of one stroke from its median line. Conventions: a rising
// stroke (提) is 横, 捺 is 点, a vertical with a hook (竖钩) is 竖, every
// other stroke with a turn (竖提 included) is 折.
int classify_stroke(const Median& m);

// Median lines of one stroke-data file ({"strokes": [...], "medians":
// [[[x, y], ...], ...]}). False when the file has no medians.
bool parse_medians(const std::string& json, std::vector<Median>& out);

// The median lines of the glyphs of `glyphs` that DIR/<glyph>.json has.
Medians load_medians(const std::string& dir, const std::vector<std::string>& glyphs);

// Each character's classes as text of 一丨丿丶乙, for the characters of
// `chars` that DIR/<character>.json has.
std::map<std::string, std::string> load_stroke_data(const std::string& dir,
                                                    const std::vector<std::string>& chars);

}  // namespace zlvgen
