// The two ANSI code pages the library's texts and scripts are written in, 1251 (Cyrillic) and
// 1252 (Western European), and their conversion to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace winrules::codepage {

// The code page of the library's own message texts (Russian), whatever the system's.
inline constexpr int kMessageCodePage = 1251;

// Whether `code_page` is one of the two this table knows: 1251 or 1252.
bool Known(int code_page);

// The code page the text "1251" or "1252" names; 0 for any other text.
inline int Named(std::string_view text) {
  return text == "1251" ? 1251 : text == "1252" ? 1252 : 0;
}

// The Unicode code point of one byte in `code_page` (1251 or 1252; any other is read as 1252);
// U+FFFD for a byte the code page leaves undefined.
std::uint32_t CodePoint(unsigned char byte, int code_page);

// `point` appended to `out` in UTF-8 (any code point up to U+10FFFF).
void AppendUtf8(std::uint32_t point, std::string* out);

// ANSI bytes of `code_page` as UTF-8; a byte the code page lacks becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, int code_page);

// True when every byte outside ASCII belongs to a UTF-8 sequence of two to four bytes (a lead
// byte C2-F4 and its continuation bytes): text that was most likely saved as UTF-8.
bool LooksLikeUtf8(std::string_view text);

// The byte that stands for `point` in `code_page` (1251 or 1252), or nothing when the code page
// has no such character.
std::optional<unsigned char> ByteOf(std::uint32_t point, int code_page);

// UTF-8 text as bytes of `code_page`. A character the code page lacks is written as '?' and its
// code point, with its byte offset in `utf8`, goes to *missing (when not
// null). Returns false, with *out incomplete, when `utf8` is not UTF-8.
struct MissingCharacter {
  std::size_t offset;  // bytes into the UTF-8 text
  std::uint32_t point;
};
bool FromUtf8(std::string_view utf8, int code_page, std::string* out,
              std::vector<MissingCharacter>* missing);

// Whether `bytes` start with a UTF-16 byte-order mark (little- or big-endian): text that Windows'
// profile reader, which reads ANSI bytes, cannot read.
inline bool HasUtf16Mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// UTF-16 LE bytes (surrogate pairs joined) as UTF-8. Returns false for an odd byte count or a
// lone surrogate.
bool Utf16LeToUtf8(std::string_view bytes, std::string* out);

// UTF-8 text as UTF-16 LE bytes; the text must be UTF-8 (as ToUtf8 and FromUtf8 make it).
std::string Utf8ToUtf16Le(std::string_view utf8);

}  // namespace winrules::codepage
