// Code pages 1251 and 1252 to UTF-8: the bytes where the two differ, the holes each leaves, and
// the UTF-8 test that tells a script saved in the wrong encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

TEST(CodePage, Utf8BackToBytesAndUtf16) {
  // Every byte a code page defines comes back from its UTF-8; a hole has no byte to come back to.
  for (int page : {1251, 1252}) {
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::uint32_t point = CodePoint(static_cast<unsigned char>(b), page);
      std::string back;
      std::vector<MissingCharacter> missing;
      ASSERT_TRUE(FromUtf8(ToUtf8(byte, page), page, &back, &missing));
      if (point == 0xFFFD) {
        EXPECT_EQ(back, "?") << page << " " << b;
        EXPECT_EQ(missing.size(), 1u);
      } else {
        EXPECT_EQ(back, byte) << page << " " << b;
        EXPECT_TRUE(missing.empty());
      }
    }
  }
  std::string out;
  std::vector<MissingCharacter> missing;
  EXPECT_TRUE(FromUtf8("a\xD0\xAF\xF0\x9F\x98\x80", 1252, &out, &missing));  // Я and an emoji
  EXPECT_EQ(out, "a??");
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].offset, 1u);
  EXPECT_EQ(missing[0].point, 0x042Fu);
  EXPECT_EQ(missing[1].offset, 3u);
  EXPECT_EQ(missing[1].point, 0x1F600u);
  EXPECT_FALSE(FromUtf8("caf\xE9", 1252, &out, nullptr));

  // UTF-16 LE: a surrogate pair joins; a lone half or an odd byte count is refused.
  EXPECT_EQ(Utf8ToUtf16Le("a\xF0\x9F\x98\x80"), std::string("a\0\x3D\xD8\x00\xDE", 6));
  EXPECT_TRUE(Utf16LeToUtf8(std::string("a\0\x3D\xD8\x00\xDE", 6), &(out = "")));
  EXPECT_EQ(out, "a\xF0\x9F\x98\x80");
  for (std::string_view bad : {std::string_view("a", 1), std::string_view("\x3D\xD8", 2),
                               std::string_view("\x00\xDE", 2)}) {
    EXPECT_FALSE(Utf16LeToUtf8(bad, &out)) << Show(bad);
  }
}

}  // namespace
}  // namespace winrules::codepage
