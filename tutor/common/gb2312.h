// GB 2312 and UTF-8, the one converter of the program, the tools and the
// tests (iconv's tables). ASCII is the same in both.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace gb2312 {

// Whole texts. False when a character has no mapping, or the input is cut
// or malformed; `out` then holds the text before it.
bool to_utf8(std::string_view gb, std::string& out);
bool from_utf8(std::string_view utf8, std::string& out);
// The same where nothing may be refused: a byte the other side has no
// character for is passed over as "?".
std::string to_utf8_lossy(std::string_view gb);
std::string from_utf8_lossy(std::string_view utf8);
// from_utf8 by the GB 2312 decoder's table turned round: what from_utf8
// does where iconv only decodes GB 2312, as the browser's C library does.
bool from_utf8_by_table(std::string_view utf8, std::string& out);
// The Unicode scalar of one full-width code, 0 when it has none.
char32_t to_unicode(uint8_t lead, uint8_t trail);
// False when this system has no GB 2312 conversion.
bool available();

}  // namespace gb2312
