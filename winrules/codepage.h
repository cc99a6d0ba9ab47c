// The two ANSI code pages the library's texts and scripts are written in, 1251 (Cyrillic) and
// 1252 (Western European), and their conversion to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace winrules::codepage {

// Whether `code_page` is one of the two this table knows: 1251 or 1252.
bool Known(int code_page);

// The Unicode code point of one byte in `code_page` (1251 or 1252; any other is read as 1252);
// U+FFFD for a byte the code page leaves undefined.
std::uint32_t CodePoint(unsigned char byte, int code_page);

// `point` appended to `out` in UTF-8 (code points up to U+FFFF, all these tables hold).
void AppendUtf8(std::uint32_t point, std::string* out);

// ANSI bytes of `code_page` as UTF-8; a byte the code page lacks becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, int code_page);

// True when every byte outside ASCII belongs to a UTF-8 sequence of two to four bytes (a lead
// byte C2-F4 and its continuation bytes): text that was most likely saved as UTF-8.
bool LooksLikeUtf8(std::string_view text);

}  // namespace winrules::codepage
