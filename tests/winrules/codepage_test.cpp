// Code pages 1251 and 1252 to UTF-8: the bytes where the two differ, the holes each leaves, and
// the UTF-8 test that tells a script saved in the wrong encoding.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/poison.h"

#include "winrules/codepage.h"

namespace winrules::codepage {
namespace {

using support::Show;

TEST(CodePage, BytesToUtf8) {
  const struct {
    int code_page;
    std::string_view bytes;
    std::string_view utf8;
  } rows[] = {
      {1252, "plain ASCII \x01\x7F", "plain ASCII \x01\x7F"},
      {1251, "plain ASCII \x01\x7F", "plain ASCII \x01\x7F"},
      {1252, "caf\xE9", "caf\xC3\xA9"},                        // é, Latin-1 above 0xBF
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {1251, "\xC0\xDF\xE0\xFF", "\xD0\x90\xD0\xAF\xD0\xB0\xD1\x8F"},  // А Я а я: the range ends
      {1252, "\x80\x9F", "\xE2\x82\xAC\xC5\xB8"},              // € Ÿ
      {1251, "\x80\x88\xA8\xB8\xB9", "\xD0\x82\xE2\x82\xAC\xD0\x81\xD1\x91\xE2\x84\x96"},  // Ђ € Ё ё №
      {1252, "\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {1251, "\x98", "\xEF\xBF\xBD"},                          // the one hole of 1251
      {1252, "\x98", "\xCB\x9C"},                              // ˜ in 1252
      {1251, std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.code_page) + " " + Show(row.bytes));
    EXPECT_EQ(ToUtf8(row.bytes, row.code_page), row.utf8);
  }
  for (int page : {1251, 1252}) EXPECT_TRUE(Known(page));
  for (int page : {0, 437, 1250, 1253, 65001}) EXPECT_FALSE(Known(page));
}

TEST(CodePage, LooksLikeUtf8) {
  const struct {
    std::string_view text;
    bool utf8;
  } rows[] = {
      {"", true},
      {"ascii only", true},
      {"\xD0\x9F\xD1\x80", true},           // two-byte sequences
      {"\xE2\x82\xAC", true},               // three
      {"\xF0\x9F\x98\x80", true},           // four
      {"caf\xE9", false},                   // a 1252 byte
      {"\xD0", false},                      // cut at the end
      {"\xE2\x82x", false},                 // cut inside
      {"\xC1\xBF", false},                  // C0 and C1 never lead
      {"\xF5\x80\x80\x80", false},          // past U+10FFFF
      {"\x80", false},                      // a lone continuation byte
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Show(row.text));
    EXPECT_EQ(LooksLikeUtf8(row.text), row.utf8);
  }
}

}  // namespace
}  // namespace winrules::codepage
