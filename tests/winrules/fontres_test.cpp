// The font resource file's layout: what is written reads back, and bytes that are no such file,
// or are cut short anywhere, read as none without reading past their end.
#include <gtest/gtest.h>

#include <string>

#include "winrules/fontres.h"

namespace {

using winrules::fontres::Format;
using winrules::fontres::Parse;

TEST(FontResourceFile, NameAndHiddenMarkReadBack) {
  const struct {
    const char* font_file;
    bool hidden;
  } rows[] = {
      {"ArdentixTest.ttf", false},
      {"ArdentixTest.ttf", true},
      {"C:\\WINDOWS\\FONTS\\A Name Of Sixteen.ttf", false},  // fills its 16-byte block
      {"x", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.font_file);
    const std::string bytes = Format(row.font_file, row.hidden);
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    EXPECT_NE(bytes.find("This is a TrueType resource file"), std::string::npos);
    const auto parsed = Parse(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->font_file, row.font_file);
    EXPECT_EQ(parsed->hidden, row.hidden);
  }
}

TEST(FontResourceFile, OtherBytesAreNoResourceFile) {
  const std::string good = Format("ArdentixTest.ttf", true);
  // Cut anywhere before its last resource ends, the file is refused.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(Parse(good.substr(0, length)).has_value());
  }
  EXPECT_FALSE(Parse(std::string("\x00\x01\x00\x00", 4)).has_value());  // a TrueType file
  EXPECT_FALSE(Parse("MZ" + std::string(100, '\xff')).has_value());
  std::string no_ne = good;
  no_ne[no_ne.find("NE")] = 'X';
  EXPECT_FALSE(Parse(no_ne).has_value());
}

}  // namespace
