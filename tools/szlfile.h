// Reading and writing "szl.dat" code-table files and their text form, shared
// by szlc and the table generator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace szl {

struct Entry {
  std::string code;  // 1 to 4 lower-case letters
  std::string text;  // GB 2312 bytes (2 per character); may be empty in a .dat
};

// Text form: UTF-8, one entry a line, "code<TAB>text", '#' starts a comment
// line. Returns false and sets `error` to "FILE:LINE: reason" on the first
// bad line, or to "cannot read FILE: reason".
bool parse_text(const std::string& path, std::vector<Entry>& out, std::string& error);
// The same on text already read; `name` stands for the file in messages.
bool parse_text_data(const std::string& name, const std::string& data, std::vector<Entry>& out,
                     std::string& error);
// Entries in the order of the file (sections a..z, file order inside each).
// Takes only a file that the tutor loads, laid out as build_dat lays it out
// with a text for every entry; else `error` is "FILE is damaged: reason" (in
// the loader's words where the loader refuses it) or "cannot read FILE: reason".
bool read_dat(const std::string& path, std::vector<Entry>& out, std::string& error);
bool parse_dat(const std::string& name, const std::string& data, std::vector<Entry>& out,
               std::string& error);
// Lays out sections a..z keeping the given order within each first letter.
std::vector<uint8_t> build_dat(const std::vector<Entry>& entries);
// Why the tutor could not load `dat` as built (a section of 65532 bytes or
// more), or "".
std::string oversized_section(const std::vector<uint8_t>& dat);

}  // namespace szl
