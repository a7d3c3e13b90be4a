// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

extern const std::array<char32_t, 256> kCp437ToUnicode;

std::string Cp437ToUtf8(uint8_t code);
std::string Cp437ToUtf8(std::string_view text);
std::string CodePointToUtf8(char32_t cp);
// The code page 437 byte for a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t cp);
// Decodes UTF-8 into code points. Malformed bytes are skipped, so a broken
// sequence cannot swallow the characters after it; the result is false when
// there were any.
bool DecodeUtf8(std::string_view text, std::vector<char32_t>& out);

}  // namespace pc
