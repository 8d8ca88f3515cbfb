// The elements of each character in writing order, from the bundled
// "zlvsplit.txt" (lines "character<TAB>elements", elements separated by
// spaces, GB 2312), which the record's screens show beside the codes.
#pragma once
#include <cstddef>
#include <string>

// The elements of the GB 2312 character `gb` ("白 勺"), or "" when the file
// is missing or does not split it. The file is read at the first call.
const std::string& SplitOf(const std::string& gb);

// Takes the bytes of a split file in place of the one read (tests, fuzzing):
// lines not of the form are passed over.
void LoadSplits(const char* data, size_t size);
