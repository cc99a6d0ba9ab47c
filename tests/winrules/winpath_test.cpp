// Windows path rules of the model machine: parsing, 8.3 names and the registry's name order.
#include "winrules/winpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace winrules::winpath {
namespace {

TEST(WinpathParse, Paths) {
  const struct {
    const char* path;
    const char* base;
    std::optional<Path> parsed;
  } rows[] = {
      {"C:\\a\\b", "C:\\", Path{'C', {"a", "b"}, false}},
      {"c:\\a\\b\\", "C:\\", Path{'C', {"a", "b"}, true}},
      {"d:\\x", "C:\\", Path{'D', {"x"}, false}},
      {"C:\\", "C:\\", Path{'C', {}, false}},
      {"C:", "D:\\base", Path{'C', {}, false}},
      {"C:name", "D:\\base", Path{'C', {"name"}, false}},
      // Separators: both kinds, runs of them collapse.
      {"C:/a/b/", "C:\\", Path{'C', {"a", "b"}, true}},
      {"C:\\a\\\\b//c", "C:\\", Path{'C', {"a", "b", "c"}, false}},
      {"C:\\a/b\\", "C:\\", Path{'C', {"a", "b"}, true}},
      // "." goes, ".." goes up and stops at the root.
      {"C:\\a\\.\\b\\.", "C:\\", Path{'C', {"a", "b"}, false}},
      {"C:\\a\\b\\..\\c", "C:\\", Path{'C', {"a", "c"}, false}},
      {"C:\\a\\..\\..\\..\\b", "C:\\", Path{'C', {"b"}, false}},
      {"C:\\..", "C:\\", Path{'C', {}, false}},
      {"C:\\a\\..\\", "C:\\", Path{'C', {}, false}},
      // Relative to the base: on its folder, or on its drive's root after a separator.
      {"rel\\x", "C:\\base\\dir", Path{'C', {"base", "dir", "rel", "x"}, false}},
      {"..\\x", "E:\\base\\dir\\", Path{'E', {"base", "x"}, false}},
      {"..\\..\\..\\x", "C:\\base", Path{'C', {"x"}, false}},
      {"\\top", "D:\\base\\dir", Path{'D', {"top"}, false}},
      {"/top/", "D:\\base", Path{'D', {"top"}, true}},
      // Names keep their case and their blanks; only separators split them.
      {"C:\\Program Files\\My App.EXE", "C:\\", Path{'C', {"Program Files", "My App.EXE"}, false}},
      {"C:\\console\\com0\\lpt10\\nul2", "C:\\",
       Path{'C', {"console", "com0", "lpt10", "nul2"}, false}},
      // No path at all, UNC paths, device names, a ':' inside a component.
      {"", "C:\\", std::nullopt},
      {"x", "", std::nullopt},
      {"\\\\server\\share\\x", "C:\\", std::nullopt},
      {"//server/share", "C:\\", std::nullopt},
      {"\\/server", "C:\\", std::nullopt},
      {"C:\\CON", "C:\\", std::nullopt},
      {"C:\\dir\\nul.txt", "C:\\", std::nullopt},
      {"C:\\dir\\Com1", "C:\\", std::nullopt},
      {"C:\\LPT9.log\\x", "C:\\", std::nullopt},
      {"aux", "C:\\base", std::nullopt},
      {"C:\\dir\\..\\prn", "C:\\", std::nullopt},
      {"C:\\a:b", "C:\\", std::nullopt},
      {"C:\\file.txt:stream", "C:\\", std::nullopt},
      {"C:\\a\\C:\\b", "C:\\", std::nullopt},
      {"1:\\x", "C:\\", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " on " + row.base);
    const std::optional<Path> parsed = Parse(row.path, row.base);
    ASSERT_EQ(parsed.has_value(), row.parsed.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->drive, row.parsed->drive);
    EXPECT_EQ(parsed->components, row.parsed->components);
    EXPECT_EQ(parsed->trailing_backslash, row.parsed->trailing_backslash);
  }
}

TEST(WinpathParse, FormatGivesTheCanonicalText) {
  const struct {
    const char* path;
    const char* text;
  } rows[] = {
      {"c:/a//b/", "C:\\a\\b\\"},
      {"C:\\a\\..\\b", "C:\\b"},
      {"C:\\", "C:\\"},
      {"C:\\..\\", "C:\\"},
      {"D:", "D:\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const std::optional<Path> parsed = Parse(row.path, "C:\\");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(Format(*parsed), row.text);
    // The canonical text parses back to itself.
    const std::optional<Path> again = Parse(row.text, "C:\\");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(Format(*again), row.text);
  }
}

TEST(WinpathShortNames, IsShortName) {
  const struct {
    const char* name;
    bool is_short;
  } rows[] = {
      {"FILE.TXT", true}, {"file.txt", true},   {"ABCDEFGH.TXT", true},   {"A", true},
      {"A.B", true},      {"NAME~1", true},     {"README", true},         {".", true},
      {"..", true},       {"ABCDEFGHI", false}, {"ABCDEFGHI.TXT", false}, {"A.TEXT", false},
      {"A B", false},     {"A.B C", false},     {"a.b.c", false},         {".hidden", false},
      {"name.", false},   {"", false},          {"a+b", false},           {"a,b", false},
      {"a;b", false},     {"a=b", false},       {"[x]", false},           {"a\tb", false},
      {"a*b", false},     {"a?b", false},       {"a\"b", false},          {"a<b", false},
      {"a|b", false},     {"a:b", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsShortName(row.name), row.is_short);
  }
}

TEST(WinpathShortNames, ShortName) {
  const struct {
    const char* name;
    int ordinal;
    const char* alias;
  } rows[] = {
      {"Program Files", 1, "PROGRA~1"},
      {"Program Files", 2, "PROGRA~2"},
      {"Program Files", 10, "PROGR~10"},
      {"Program Files", 100, "PROG~100"},
      {"A Long File Name.txt", 1, "ALONGF~1.TXT"},
      {"very long.html", 1, "VERYLO~1.HTM"},
      {"archive.tar.gz", 3, "ARCHIV~3.GZ"},  // the last dot starts the extension
      {"Common Files", 1, "COMMON~1"},
      {"ab cd", 1, "ABCD~1"},
      {"lower.Jpeg", 1, "LOWER~1.JPE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.ordinal));
    const std::string alias = ShortName(row.name, row.ordinal);
    EXPECT_EQ(alias, row.alias);
    EXPECT_TRUE(IsShortName(alias));
  }
}

TEST(WinpathOrder, LessIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    bool less;  // and b < a is checked against the row of the other order
  } rows[] = {
      {"a", "B", true},
      {"B", "a", false},
      {"abc", "ABC", false},
      {"ABC", "abc", false},
      {"ab", "abc", true},
      {"abc", "ab", false},
      {"", "a", true},
      {"", "", false},
      // Folding to lower case puts '_' (0x5F) and '[' before every letter.
      {"_x", "a", true},
      {"_", "Z", true},
      {"Z", "_", false},
      {"[", "a", true},
      {"z", "[", false},
      // Bytes above 0x7F compare unsigned and are not folded.
      {"z", "\xE9", true},
      {"\xC9", "\xE9", true},
      {"\xE9", "\xC9", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " < " + row.b);
    EXPECT_EQ(LessIgnoringCase(row.a, row.b), row.less);
  }
  // An order that sort can use: sorting gives the registry's order, equal names kept together.
  std::vector<std::string> names = {"Zeta", "beta", "_under", "ALPHA", "alpha", "Gamma"};
  std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
  EXPECT_EQ(names, (std::vector<std::string>{"_under", "ALPHA", "alpha", "beta", "Gamma", "Zeta"}));
}

// A path's parent and file name split at its last backslash; a backslash ending added once.
TEST(WinpathParts, ParentFileNameAndBackslashEnding) {
  const struct {
    const char* path;
    const char* parent;
    const char* file_name;
    const char* with_backslash;
  } rows[] = {
      {"C:\\a\\b.txt", "C:\\a", "b.txt", "C:\\a\\b.txt\\"},
      {"C:\\a\\", "C:\\a", "", "C:\\a\\"},
      {"C:\\", "C:", "", "C:\\"},
      {"name", "", "name", "name\\"},
      {"", "", "", "\\"},
      {"HKEY_CURRENT_USER\\Software\\Vendor", "HKEY_CURRENT_USER\\Software", "Vendor",
       "HKEY_CURRENT_USER\\Software\\Vendor\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Parent(row.path), row.parent);
    EXPECT_EQ(FileName(row.path), row.file_name);
    EXPECT_EQ(WithBackslash(row.path), row.with_backslash);
  }
}

}  // namespace
}  // namespace winrules::winpath
