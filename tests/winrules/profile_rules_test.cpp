// Profile-file rules checked Wine-style: poisoned buffers, exact counts, terminators, bytes past.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/poison.h"

#include "winrules/profile.h"

namespace winrules::profile {
namespace {

using namespace std::literals;

using support::kGuard;
using support::kPoison;
using support::Show;

// Joins lines with `eol` after each.
std::string Join(std::initializer_list<std::string_view> lines, std::string_view eol = "\r\n") {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += eol;
  }
  return out;
}

// Lines separated by '|', each ending in CRLF except the last (which gets none).
std::string Bars(std::string_view s) {
  // Bars("a|b") gives "a\r\nb", so a trailing '|' ends the last line with CRLF, and "||" leaves an
  // empty line between two others.
  std::string out;
  for (char c : s) {
    if (c == '|') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The fixture: every kind of line the rules care about, CRLF.
const std::string& FixtureText() {
  // Built once. The "sv literal on the nul line keeps its NUL byte and the junk after it, because
  // the string_view carries its length where a plain char literal would stop at the NUL.
  static const std::string text = Join({
      "orphan=before any section",
      "[First]",
      "k1=v1",
      " k2 = v2 ",
      "k3=  \"quoted\"  ",
      "k4='single'",
      "k5=\"mismatch'",
      "k6=\"only-left",
      "k7=only-right\"",
      "k8=a=b ;c",
      "k9=val;nospace",
      "; comment line=x",
      "# hash line=y",
      "noequals",
      "",
      "k10=",
      "k11=\"\"",
      "K1=dupcase",
      "k12=\" spaced inside \"",
      "k13=\"a\"b\"",
      "\tk14\t=\ttab\t",
      "k15 x = inner space key",
      "=noname",
      "k16=\"\"\"",
      "k17='",
      "k18=\"",
      "blank=   ",
      "long=0123456789",
      "nul=1\0junk"sv,
      "[ Spaced Sect ]",
      "s1=1",
      "[Sec[with]brackets]",
      "b1=1",
      "[HKEY_LOCAL_MACHINE\\Software\\X]",
      "@=\"default\"",
      "\"Name\"=\"Data\"",
      "[First]",
      "k1=second-first-section",
      "knew=x",
      "[second]",
      "k1=v",
      "[]",
      "emptysec=1",
      "[Unclosed",
      "u=1",
      "[trail] junk",
      "t=1",
      "  [indented]",
      "i=1",
      "[empty]",
      "; nothing but a comment",
      "[bare only]",
      "just words",
  });
  return text;
}

const Document& Fixture() {
  // Parsed once and shared by every test that reads the fixture; they reach it only through const
  // pointers, so no test can change what another sees.
  static const Document doc = Parse(FixtureText());
  return doc;
}

// Headers in file order: the second [First] is listed again, blanks around names are trimmed,
// "Sec[with]brackets" stops at its first ']', the [] header's empty name is left out, and a second
// NUL ends the list. The size counts that final NUL.
constexpr std::string_view kSectionList =
    "First\0Spaced Sect\0Sec[with\0HKEY_LOCAL_MACHINE\\Software\\X\0First\0second\0Unclosed\0"
    "trail\0indented\0empty\0bare only\0\0"sv;

// Keys of the first [First] only. Comment lines starting with ';' and the line without '=' are
// left out, "# hash line" is kept as a key, K1 is listed beside k1, and "=noname" leaves an empty
// name, the "\0\0" in the middle of the list.
constexpr std::string_view kFirstKeys =
    "k1\0k2\0k3\0k4\0k5\0k6\0k7\0k8\0k9\0# hash line\0k10\0k11\0K1\0k12\0k13\0k14\0k15 x\0\0"
    "k16\0k17\0k18\0blank\0long\0nul\0\0"sv;


// Calls GetString on a poisoned buffer of n + kGuard bytes and checks the return value and that
// exactly `written` was stored, every byte after it left untouched.
void ExpectGet(const Document* doc, const char* section, const char* key, const char* def,
               std::uint32_t n, std::uint32_t want_ret, std::string_view written) {
  // The buffer is n + kGuard bytes of kPoison, but only n is passed, so any byte written into the
  // guard tail shows up as a changed poison byte.
  std::string buf(n + kGuard, kPoison);
  const std::uint32_t ret = GetString(doc, section, key, def, buf.data(), n);
  EXPECT_EQ(ret, want_ret);
  // The expected bytes are padded with poison to the buffer's full size, so the comparison covers
  // the guard tail as well as what should be written.
  std::string want(written);
  want.resize(buf.size(), kPoison);
  EXPECT_EQ(Show(buf), Show(want));
}

// A value comes back followed by a single NUL, nothing after.
void ExpectValue(const Document* doc, const char* section, const char* key, const char* def,
                 std::uint32_t n, std::string_view value) {
  // The count excludes the NUL: "v1" with n = 60 expects a count of 2, then "v1\0", then untouched
  // poison.
  std::string written(value);
  written += '\0';
  ExpectGet(doc, section, key, def, n, static_cast<std::uint32_t>(value.size()), written);
}

std::string Prefix(std::string_view list, std::size_t len) { return std::string(list.substr(0, len)); }

// --- Section list -------------------------------------------------------------------------------

TEST(ProfileSectionList, BufferSizes) {
  // full counts the list's final NUL, so a roomy buffer returns full - 1.
  const auto full = static_cast<std::uint32_t>(kSectionList.size());  // incl. final NUL
  struct Row {
    const char* name;
    std::uint32_t n;
    std::uint32_t ret;
    std::string written;
  };
  // A list that does not fit ends in two NULs and counts n - 2. With n = 40, "First\0Spaced
  // Sect\0Sec[with\0" is 27 bytes, plus "HKEY_LOCAL_" makes 38, and the two NULs fill bytes 39 and
  // 40. n = 1 holds one NUL, and n = 0 writes nothing.
  const Row rows[] = {
      {"roomy", 300, full - 1, std::string(kSectionList)},
      {"one byte to spare", full + 1, full - 1, std::string(kSectionList)},
      // An exact fit counts as cut: same bytes, but the count says n - 2.
      {"exact fit", full, full - 2, std::string(kSectionList)},
      {"one byte short", full - 1, full - 3, Prefix(kSectionList, full - 3) + "\0\0"s},
      {"cut inside a name", 40, 38, "First\0Spaced Sect\0Sec[with\0HKEY_LOCAL_\0\0"s},
      {"cut after a name's NUL", 20, 18, "First\0Spaced Sect\0\0\0"s},
      {"cut at a name's end", 7, 5, "First\0\0"s},
      {"three bytes", 3, 1, "F\0\0"s},
      {"two bytes", 2, 0, "\0\0"s},
      {"one byte", 1, 0, "\0"s},
      {"empty buffer", 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectGet(&Fixture(), nullptr, nullptr, "def", row.n, row.ret, row.written);
  }
}

TEST(ProfileSectionList, IgnoresKeyAndDefault) {
  // A null section asks for the section list, so the key "k1" and the default play no part and the
  // full list comes back.
  ExpectGet(&Fixture(), nullptr, "k1", "def", 300, static_cast<std::uint32_t>(kSectionList.size() - 1),
            kSectionList);
}

TEST(ProfileSectionList, EmptyLists) {
  // Each case counts 0 and writes a lone NUL, never the default. Lines before any header belong to
  // no named section, and both [] and [ ] have empty names, which the list leaves out.
  const Document orphans_only = Parse("k=v\r\nk2=v2");
  const Document only_unnamed = Parse("[]\r\nk=v\r\n[ ]\r\n");
  const Document empty_file = Parse("");
  struct Row {
    const char* name;
    const Document* doc;
  };
  const Row rows[] = {
      {"missing file", nullptr},
      {"empty file", &empty_file},
      {"entries before any header only", &orphans_only},
      {"only [] sections", &only_unnamed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectGet(row.doc, nullptr, nullptr, "def", 10, 0, "\0"sv);
    ExpectGet(row.doc, nullptr, nullptr, "def", 1, 0, "\0"sv);
  }
}

// --- Key list -----------------------------------------------------------------------------------

TEST(ProfileKeyList, BufferSizes) {
  const auto full = static_cast<std::uint32_t>(kFirstKeys.size());
  struct Row {
    const char* name;
    std::uint32_t n;
    std::uint32_t ret;
    std::string written;
  };
  // Cut as for sections: with n = 71, the nine "kN\0" names take 27 bytes and the other names up
  // to "k15 x\0" take 41 more, so byte 69 is the empty name's NUL, followed by the two ending
  // NULs.
  const Row rows[] = {
      {"roomy", 300, full - 1, std::string(kFirstKeys)},
      {"one byte to spare", full + 1, full - 1, std::string(kFirstKeys)},
      {"exact fit", full, full - 2, std::string(kFirstKeys)},
      {"one byte short", full - 1, full - 3, Prefix(kFirstKeys, full - 3) + "\0\0"s},
      {"cut on a name boundary", 20, 18, "k1\0k2\0k3\0k4\0k5\0k6\0\0\0"s},
      {"cut inside a name", 10, 8, "k1\0k2\0k3\0\0"s},
      // The empty name from `=noname` sits mid-list; a cut right after it.
      {"cut after the empty name", 71, 69, Prefix(kFirstKeys, 69) + "\0\0"s},
      {"three bytes", 3, 1, "k\0\0"s},
      {"two bytes", 2, 0, "\0\0"s},
      {"one byte", 1, 0, "\0"s},
      {"empty buffer", 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectGet(&Fixture(), "First", nullptr, "def", row.n, row.ret, row.written);
  }
}

TEST(ProfileKeyList, Sections) {
  struct Row {
    const char* section;
    std::string_view keys;  // full list with its final NUL
  };
  const Row rows[] = {
      {"first", kFirstKeys},
      {" FIRST\t", "\0"sv},  // key lists take the section name as given: no trimming (measured)
      {"Spaced Sect", "s1\0\0"sv},
      {"Sec[with", "b1\0\0"sv},
      {"hkey_local_machine\\software\\x", "@\0\"Name\"\0\0"sv},
      {"", "emptysec\0\0"sv},  // the [] section, not the lines before the first header
      {"Unclosed", "u\0\0"sv},
      {"trail", "t\0\0"sv},
      {"indented", "i\0\0"sv},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.section);
    // An empty default, so a missing section would give an empty list rather than other text; the
    // expected count is the list's size less its final NUL.
    ExpectGet(&Fixture(), row.section, nullptr, "", 300,
              static_cast<std::uint32_t>(row.keys.size() - 1), row.keys);
  }
}

// No keys to list: an empty list when the default is empty, else the default like a value.
TEST(ProfileKeyList, NothingToList) {
  struct Row {
    const char* name;
    const Document* doc;
    const char* section;
  };
  const Row rows[] = {
      {"missing file", nullptr, "First"},
      {"missing section", &Fixture(), "nosuch"},
      {"section with only a comment", &Fixture(), "empty"},
      {"section with only a line without '='", &Fixture(), "bare only"},
      {"section name spelt with a doubled blank", &Fixture(), "Spaced  Sect"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty, null or all-blank default gives an empty list, since "   " trims to nothing. A
    // non-blank default comes back like a value: with n = 2, "def  " loses its trailing spaces and
    // is cut to "d", counting 1.
    ExpectGet(row.doc, row.section, nullptr, "", 10, 0, "\0"sv);
    ExpectGet(row.doc, row.section, nullptr, nullptr, 10, 0, "\0"sv);
    ExpectGet(row.doc, row.section, nullptr, "   ", 10, 0, "\0"sv);
    ExpectValue(row.doc, row.section, nullptr, "def", 10, "def");
    ExpectValue(row.doc, row.section, nullptr, "def  ", 2, "d");
    ExpectGet(row.doc, row.section, nullptr, "def", 1, 0, "\0"sv);
    ExpectGet(row.doc, row.section, nullptr, "def", 0, 0, "");
  }
}

// --- One value ----------------------------------------------------------------------------------

TEST(ProfileValue, Lookups) {
  struct Row {
    const char* section;
    const char* key;
    std::string_view value;
  };
  // Key arguments lose surrounding blanks and tabs and match without regard to ASCII case, but
  // inner blanks must match exactly. A line starting with ';' is never found by its text, while "#
  // hash line" is an ordinary key. Both "" and "  " find "=noname". Values lose surrounding
  // blanks, then one matching pair of outer quotes: k5's mismatched quotes stay, and k13 gives
  // a"b.
  const Row rows[] = {
      // Key matching: ASCII case, blanks and tabs around the argument.
      {"First", "k1", "v1"},
      {"First", "K1", "v1"},  // `K1=dupcase` comes later: the first k1 wins
      {"First", " k1 ", "v1"},
      {"First", "\tk1\t", "v1"},
      {"First", "k15 x", "inner space key"},
      {"First", "k15  x", "DEF"},
      {"First", "k1 x", "DEF"},
      {"First", "noequals", "DEF"},
      {"First", "# hash line", "y"},
      {"First", "; comment line", "DEF"},
      {"First", ";", "DEF"},
      {"First", "", "noname"},
      {"First", "  ", "noname"},
      {"First", "knew", "DEF"},  // only the first [First] is read
      {"First", "emptysec", "DEF"},
      {"First", "u", "DEF"},  // `[Unclosed` starts its own section
      {"First", "missing", "DEF"},
      // Trimming and quotes.
      {"First", "k2", "v2"},
      {"First", "k3", "quoted"},
      {"First", "k4", "single"},
      {"First", "k5", "\"mismatch'"},
      {"First", "k6", "\"only-left"},
      {"First", "k7", "only-right\""},
      {"First", "k8", "a=b ;c"},
      {"First", "k9", "val;nospace"},
      {"First", "k10", ""},
      {"First", "k11", ""},
      {"First", "blank", ""},
      {"First", "k12", " spaced inside "},
      {"First", "k13", "a\"b"},
      {"First", "k14", "tab"},
      {"First", "k16", "\""},
      {"First", "k17", "'"},
      {"First", "k18", "\""},
      {"First", "nul", "1"},
      // Section matching.
      {"first", "k1", "v1"},
      {" FIRST\t", "k1", "v1"},
      {"Spaced Sect", "s1", "1"},
      {" Spaced Sect ", "s1", "1"},
      {"Spaced  Sect", "s1", "DEF"},
      {"Sec[with", "b1", "1"},
      {"Sec[with]brackets", "b1", "DEF"},
      {"hkey_local_machine\\software\\x", "@", "default"},
      {"HKEY_LOCAL_MACHINE\\Software\\X", "\"Name\"", "Data"},
      {"HKEY_LOCAL_MACHINE\\Software\\X", "Name", "DEF"},
      {"second", "k1", "v"},
      {"", "emptysec", "1"},
      {"", "orphan", "DEF"},
      {"Unclosed", "u", "1"},
      {"trail", "t", "1"},
      {"trail] junk", "t", "DEF"},
      {"indented", "i", "1"},
      {"bare only", "just words", "DEF"},
      {"nosuch", "k1", "DEF"},
  };
  // Sections match the same way: " FIRST\t" finds [First], but "Spaced  Sect" finds nothing. A
  // header ends at its first ']', so "Sec[with]brackets" and "trail] junk" miss. Registry-style
  // quoted names are keys with their quotes, so "\"Name\"" is found and "Name" is not.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.section) + " / " + row.key);
    // Every value here fits in 60 bytes, so each row checks the whole value and its single NUL,
    // with no cut.
    ExpectValue(&Fixture(), row.section, row.key, "DEF", 60, row.value);
  }
}

TEST(ProfileValue, TruncationAndDefaults) {
  struct Row {
    const char* name;
    const Document* doc;
    const char* key;
    const char* def;
    std::uint32_t n;
    std::uint32_t ret;
    std::string_view written;
  };
  // A value that does not fit is cut to n - 1 bytes plus a NUL and counts those bytes: "long" with
  // n = 5 gives "0123" and 4, with no doubled NUL as lists have. An empty value that is found
  // stays empty. The default loses trailing spaces only: "tab\t " keeps its tab and "  padded" its
  // leading blanks.
  const Row rows[] = {
      {"value fits with room", &Fixture(), "long", "DEF", 60, 10, "0123456789\0"sv},
      {"value fits exactly", &Fixture(), "long", "DEF", 11, 10, "0123456789\0"sv},
      {"value one byte short", &Fixture(), "long", "DEF", 10, 9, "012345678\0"sv},
      {"value cut", &Fixture(), "long", "DEF", 5, 4, "0123\0"sv},
      {"value, one byte", &Fixture(), "long", "DEF", 1, 0, "\0"sv},
      {"value, empty buffer", &Fixture(), "long", "DEF", 0, 0, ""},
      {"empty value ignores default", &Fixture(), "k10", "DEF", 60, 0, "\0"sv},
      {"default cut", &Fixture(), "missing", "LONGDEFAULT", 5, 4, "LONG\0"sv},
      {"default fits exactly", &Fixture(), "missing", "LONG", 5, 4, "LONG\0"sv},
      {"default trailing spaces trimmed", &Fixture(), "missing", "  padded default  ", 60, 16,
       "  padded default\0"sv},
      {"only spaces trimmed from the default", &Fixture(), "missing", "tab\t ", 60, 4,
       "tab\t\0"sv},
      {"null default", &Fixture(), "missing", nullptr, 60, 0, "\0"sv},
      {"missing file gives default", nullptr, "k1", "DEF", 60, 3, "DEF\0"sv},
      {"missing file, null default", nullptr, "k1", nullptr, 60, 0, "\0"sv},
      {"missing file, empty buffer", nullptr, "k1", "DEF", 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectGet(row.doc, "First", row.key, row.def, row.n, row.ret, row.written);
  }
}

TEST(ProfileGetString, EmptyBufferMayBeNull) {
  // With a zero-length buffer nothing is written, so nullptr is passed for the section list, the
  // key list, a value and a missing file alike, and each counts 0.
  EXPECT_EQ(GetString(&Fixture(), nullptr, nullptr, "def", nullptr, 0), 0u);
  EXPECT_EQ(GetString(&Fixture(), "First", nullptr, "def", nullptr, 0), 0u);
  EXPECT_EQ(GetString(&Fixture(), "First", "k1", "def", nullptr, 0), 0u);
  EXPECT_EQ(GetString(nullptr, "First", "k1", "def", nullptr, 0), 0u);
}

// --- File forms ---------------------------------------------------------------------------------

TEST(ProfileParse, FileForms) {
  struct Row {
    const char* name;
    std::string_view text;
    const char* section;
    const char* key;
    std::string_view value;
  };
  // Lines break at CR, LF or CRLF. A NUL ends a line's text, but the next break still starts a new
  // line. A UTF-8 BOM is part of the first line, so "[S]" is no header there, while later sections
  // read. Bytes above 0x7F pass through and match only exactly, because case folding covers ASCII
  // alone.
  const Row rows[] = {
      {"LF", "[S]\nk=v\n[T]\nk=w\n", "T", "k", "w"},
      {"CR", "[S]\rk=v\r[T]\rk=w\r", "T", "k", "w"},
      {"mixed breaks", "[S]\r\na=1\nb=2\rc=3", "S", "c", "3"},
      {"CR LF split by a byte", "[S]\r \nk=v", "S", "k", "v"},
      {"no final line break", "[S]\r\nk=v", "S", "k", "v"},
      {"blank lines and blanks before the header", "\r\n\r\n \t[S]\r\n\r\nk=v\r\n", "S", "k", "v"},
      {"NUL ends the line", "[S]\r\na=1\0junk\r\nb=2"sv, "S", "a", "1"},
      {"line after a NUL still read", "[S]\r\na=1\0junk\r\nb=2"sv, "S", "b", "2"},
      {"NUL cuts a header", "[S\0]junk\r\nk=v"sv, "S", "k", "v"},
      {"NUL makes a value empty", "[S]\r\nk=\0v"sv, "S", "k", ""},
      {"a UTF-8 BOM spoils the first header", "\xEF\xBB\xBF[S]\r\nk=v\r\n[T]\r\nk=w", "S", "k",
       "DEF"},
      {"the rest of a BOM file reads", "\xEF\xBB\xBF[S]\r\nk=v\r\n[T]\r\nk=w", "T", "k", "w"},
      {"high bytes pass through", "[S]\r\nk=\xEF\xBB\xBF\xCF\xF0\xE8", "S", "k",
       "\xEF\xBB\xBF\xCF\xF0\xE8"},
      {"non-ASCII names match byte for byte", "[\xD0\xE0\xE7]\r\n\xEA\xEB=\xE7\xED",
       "\xD0\xE0\xE7", "\xEA\xEB", "\xE7\xED"},
      {"non-ASCII section case not folded", "[\xD0\xE0\xE7]\r\n\xEA\xEB=\xE7\xED", "\xF0\xE0\xE7",
       "\xEA\xEB", "DEF"},
      {"non-ASCII key case not folded", "[\xD0\xE0\xE7]\r\n\xEA\xEB=\xE7\xED", "\xD0\xE0\xE7",
       "\xCA\xCB", "DEF"},
      {"entries before the first header are not section \"\"", "k=v\r\nk2=v2", "", "k", "DEF"},
      {"[] after entries before any header", "k=v\r\n[]\r\nk=w", "", "k", "w"},
      {"blanks inside [ ] give \"\"", "[  ]\r\nk=w", "", "k", "w"},
      {"first of duplicate sections", "[A]\r\na=1\r\n[B]\r\n[a]\r\na=2\r\nx=2", "A", "a", "1"},
      {"later duplicate section unread", "[A]\r\na=1\r\n[B]\r\n[a]\r\na=2\r\nx=2", "A", "x",
       "DEF"},
      {"header without ] runs to line end", "[Open sect \t\r\nk=v", "open SECT", "k", "v"},
      {"comment after blanks", "[S]\r\n  ;k=v", "S", ";k", "DEF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Document doc = Parse(row.text);
    ExpectValue(&doc, row.section, row.key, "DEF", 60, row.value);
  }
}

TEST(ProfileParse, EntriesKeepFileSpelling) {
  // Parsing keeps the file's spelling: the key keeps its quotes, and the value keeps its quotes
  // with only outer blanks trimmed. Quotes are removed on lookup. The bare line is an entry
  // without '=', the comment line is dropped, and "=x" gives an empty key, so there are three
  // entries.
  const Document doc = Parse("[S]\r\n \"K\" = ' v ' \r\nbare line\r\n;c=1\r\n=x\r\n");
  ASSERT_EQ(doc.sections.size(), 1u);
  const std::vector<Entry>& e = doc.sections[0].entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].key, "\"K\"");
  EXPECT_EQ(e[0].value, "' v '");
  EXPECT_TRUE(e[0].has_equals);
  EXPECT_EQ(e[1].key, "bare line");
  EXPECT_FALSE(e[1].has_equals);
  EXPECT_EQ(e[2].key, "");
  EXPECT_EQ(e[2].value, "x");
}

// Every line classified with its number, column and bytes, under each line ending; Parse() puts
// the same numbers on its sections and entries.
TEST(ProfileLines, ClassifiedUnderEveryLineEnding) {
  struct Row {
    std::string_view text;  // one line without its line break
    LineKind kind;
    std::size_t column;
    std::string_view name;
    std::string_view value;
    bool closed;
  };
  // column is the 1-based position of the first non-blank character, a tab counting as one, and 0
  // for a blank line. A header's name is trimmed and ends at its first ']', and closed is false
  // when there is no ']'. A leading NUL makes the line blank and hides "[hidden]", while "cut=1"
  // hides "[x]".
  const Row rows[] = {
      {"[HKEY_CURRENT_USER\\Software\\B]x]", LineKind::kHeader, 1, "HKEY_CURRENT_USER\\Software\\B", "",
       true},
      {" \t[ Spaced ] junk", LineKind::kHeader, 3, "Spaced", "", true},
      {"[Unclosed", LineKind::kHeader, 1, "Unclosed", "", false},
      {"[]", LineKind::kHeader, 1, "", "", true},
      {"  k = 'v' ", LineKind::kEntry, 3, "k", "'v'", false},
      {"=noname", LineKind::kEntry, 1, "", "noname", false},
      {"a=b=c", LineKind::kEntry, 1, "a", "b=c", false},
      {"cut=1\0[x]"sv, LineKind::kEntry, 1, "cut", "1", false},
      {"\tbare words", LineKind::kBare, 2, "bare words", "", false},
      {"# hash=y", LineKind::kEntry, 1, "# hash", "y", false},
      {" ;[comment]=x", LineKind::kComment, 2, "", "", false},
      {" \t ", LineKind::kBlank, 0, "", "", false},
      {"\0[hidden]"sv, LineKind::kBlank, 0, "", "", false},
  };
  // The same rows are joined under each line ending, so the offsets move by each row's text plus
  // the length of eol, and text_end and end mark where the break begins and ends.
  for (const std::string_view eol : {"\r\n"sv, "\n"sv, "\r"sv}) {
    SCOPED_TRACE(Show(eol));
    std::string file;
    for (const Row& row : rows) {
      file += row.text;
      file += eol;
    }
    const std::vector<Line> lines = Lines(file);
    ASSERT_EQ(lines.size(), std::size(rows));
    std::size_t offset = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Row& row = rows[i];
      const Line& line = lines[i];
      SCOPED_TRACE(Show(row.text));
      EXPECT_EQ(line.number, static_cast<int>(i) + 1);
      // offset is the byte index where the line starts, which is where the previous line's break
      // ended.
      EXPECT_EQ(line.offset, offset);
      EXPECT_EQ(line.text_end, offset + row.text.size());
      EXPECT_EQ(line.end, offset + row.text.size() + eol.size());
      EXPECT_EQ(line.kind, row.kind);
      EXPECT_EQ(line.column, row.column);
      EXPECT_EQ(line.name, row.name);
      EXPECT_EQ(line.value, row.value);
      EXPECT_EQ(line.closed, row.closed);
      offset = line.end;
    }
    // Parse() reads the same lines: its sections and entries carry their numbers.
    const Document doc = Parse(file);
    // Rows 1 to 4 are headers, the fourth being [], so rows 5 to 10 fall under it. The bare line
    // on row 9 counts as an entry, while the comment and blank lines that follow do not, which
    // makes six entries.
    ASSERT_EQ(doc.sections.size(), 4u);
    const int header_lines[] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(doc.sections[i].line, header_lines[i]);
      EXPECT_EQ(doc.sections[i].name, rows[i].name);
    }
    std::vector<int> entry_lines;
    for (const Entry& entry : doc.sections[3].entries) entry_lines.push_back(entry.line);
    EXPECT_EQ(entry_lines, (std::vector<int>{5, 6, 7, 8, 9, 10}));
  }
}

// Line breaks as the reader counts them: CRLF is one break, LF CR two, a last line may have none.
TEST(ProfileLines, LineBreaks) {
  const struct {
    std::string_view file;
    std::vector<int> entry_lines;  // the line of each entry of [S]
  } rows[] = {
      {"[S]\r\na=1\r\nb=2", {2, 3}},
      {"[S]\n\ra=1\n\rb=2\n", {3, 5}},
      {"[S]\r\r\na=1\r\n\r\nb=2\r", {3, 5}},
      {"\r\n\n\r[S]\ra=1", {5}},
      {"[S]\n\n\n\n\n\n\n\n\n\na=1", {11}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Show(row.file));
    const Document doc = Parse(row.file);
    ASSERT_EQ(doc.sections.size(), 1u);
    std::vector<int> lines;
    for (const Entry& entry : doc.sections[0].entries) lines.push_back(entry.line);
    EXPECT_EQ(lines, row.entry_lines);
  }
  // Empty text has no lines, and a final break adds no empty line after it. "x\n\r" is LF then CR,
  // so the CR ends a second, empty line.
  EXPECT_TRUE(Lines("").empty());
  EXPECT_EQ(Lines("x").size(), 1u);
  EXPECT_EQ(Lines("x\r\n").size(), 1u);
  EXPECT_EQ(Lines("x\n\r").size(), 2u);
}

// A returned list split into names: empty names stay, a cut end without its NUL goes.
TEST(ProfileSplitList, Names) {
  const struct {
    std::string_view list;  // the bytes before the count
    std::vector<std::string> names;
  } rows[] = {
      {"", {}},
      {"a\0"sv, {"a"}},
      {"k1\0\0k2\0"sv, {"k1", "", "k2"}},
      {"First\0Sec"sv, {"First"}},
      {"\0"sv, {""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Show(row.list));
    EXPECT_EQ(SplitList(row.list), row.names);
  }
  // What GetString wrote for a cut key list reads back as the names that fitted whole.
  char buf[20];
  const Document doc = Parse("[S]\r\nalpha=1\r\nbeta=2\r\ngamma=3\r\n");
  // With n = 14 the 18-byte list "alpha\0beta\0gamma\0\0" is cut: 12 bytes "alpha\0beta\0g", then
  // two NULs, counting 12. The half name "g" has no NUL within the count, so SplitList drops it.
  const std::uint32_t count = GetString(&doc, "S", nullptr, "", buf, 14);
  EXPECT_EQ(SplitList(std::string_view(buf, count)), (std::vector<std::string>{"alpha", "beta"}));
}

// A hand-built Document (no index) reads the same as a parsed one.
TEST(ProfileParse, UnindexedDocumentScans) {
  // With no index built, lookup scans the sections and gives the same answers as after Index(doc).
  // " SEC " finds the first of the two case-duplicate sections, "'v'" loses its quotes, and the
  // bare entry without '=' yields the default.
  Document doc;
  doc.sections.push_back(Section{"Sec", {Entry{"bare", "", false}, Entry{"Key", "'v'", true}}, {}});
  doc.sections.push_back(Section{"sec", {Entry{"key", "other", true}}, {}});
  ExpectValue(&doc, " SEC ", "KEY", "DEF", 60, "v");
  ExpectValue(&doc, "sec", "bare", "DEF", 60, "DEF");
  Index(doc);
  ExpectValue(&doc, " SEC ", "KEY", "DEF", 60, "v");
  ExpectValue(&doc, "sec", "bare", "DEF", 60, "DEF");
}

// A big file is parsed once and then queried many times; the results must stay exact.
TEST(ProfileParse, LargeFile) {
  constexpr int kEntries = 50000;
  std::string text = "[Big]\r\n";
  // Keys are written as "KeyN" and looked up as "KEYN" every seventh entry, so each lookup folds
  // case. i = 0 also checks that the first Key0 wins over the later "key0=shadowed".
  for (int i = 0; i < kEntries; ++i) {
    text += "Key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
  }
  text += "key0=shadowed\r\n[After]\r\nz=1\r\n";
  const Document doc = Parse(text);
  for (int i = 0; i < kEntries; i += 7) {
    const std::string key = "KEY" + std::to_string(i);
    std::string buf(32, kPoison);
    const std::uint32_t ret = GetString(&doc, "big", key.c_str(), "", buf.data(), 32);
    ASSERT_EQ(std::string(buf.data(), ret), "value" + std::to_string(i)) << key;
  }
  ExpectValue(&doc, "After", "z", "", 60, "1");

  std::string keys;
  for (int i = 0; i < kEntries; ++i) keys += "Key" + std::to_string(i) + '\0';
  keys += "key0\0\0"sv;  // the case-duplicate is listed too
  // keys already ends in the list's final NUL, so n leaves exactly one byte to spare. The count is
  // keys.size() - 1, and that spare last byte must still hold poison.
  const auto n = static_cast<std::uint32_t>(keys.size() + 1);
  std::string buf(n, kPoison);
  EXPECT_EQ(GetString(&doc, "Big", nullptr, "", buf.data(), n), keys.size() - 1);
  EXPECT_EQ(buf.substr(0, keys.size()), keys);
  EXPECT_EQ(buf.back(), kPoison);
}

// --- Writes -------------------------------------------------------------------------------------

struct WriteStep {
  const char* section;
  const char* key;
  const char* value;
  // For a nullopt after, Write is expected to return nullopt, and the file carries over to the
  // next step as it was.
  std::optional<std::string> after;  // the whole file afterwards; nullopt: nothing written
};

// Applies the steps in order to `file` (nullopt: missing), checking each result.
void RunSteps(std::optional<std::string> file, const std::vector<WriteStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const WriteStep& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": (" + (s.section ? s.section : "NULL") +
                 ", " + (s.key ? s.key : "NULL") + ", " + (s.value ? s.value : "NULL") + ")");
    // Each step works on the previous step's output, so the steps must run in order; a step that
    // writes nothing leaves file as it was.
    const std::optional<std::string> out =
        Write(file ? &*file : nullptr, s.section, s.key, s.value);
    ASSERT_EQ(out.has_value(), s.after.has_value());
    if (out) {
      EXPECT_EQ(Show(*out), Show(*s.after));
      file = out;
    }
  }
}

TEST(ProfileWrite, NewFile) {
  RunSteps(std::nullopt, {
                             {"Sec", "Key", "Val", "[Sec]\r\nKey=Val\r\n"},
                             {"Sec", "Key2", "Val2", "[Sec]\r\nKey=Val\r\nKey2=Val2\r\n"},
                             {"Sec2", "K", "V", "[Sec]\r\nKey=Val\r\nKey2=Val2\r\n[Sec2]\r\nK=V\r\n"},
                         });
  // In a new file, section and key names are trimmed while the value keeps its blanks exactly as
  // given.
  RunSteps(std::nullopt, {{" Sec\t", "\tKey ", "  v  ", "[Sec]\r\nKey=  v  \r\n"}});
}

TEST(ProfileWrite, NothingToWrite) {
  const std::string file = "[A]\r\nk=1\r\n;c=2\r\n[B]\r\n";
  struct Row {
    const char* name;
    const std::string* old;
    const char* section;
    const char* key;
    const char* value;
  };
  // Write returns nullopt when the file would not change: deleting from a missing file, section or
  // key, a null section name, or naming a comment line by its text, which is never a key. A null
  // key with a value still means deleting a section.
  const Row rows[] = {
      {"delete key, missing file", nullptr, "A", "k", nullptr},
      {"delete section, missing file", nullptr, "A", nullptr, nullptr},
      {"delete section with a value, missing file", nullptr, "A", nullptr, "v"},
      {"null section, missing file", nullptr, nullptr, "k", "v"},
      {"null section", &file, nullptr, "k", "v"},
      {"delete missing key", &file, "A", "nokey", nullptr},
      {"delete key of missing section", &file, "C", "k", nullptr},
      {"delete key from the wrong section", &file, "B", "k", nullptr},
      {"delete a comment by its text", &file, "A", ";c", nullptr},
      {"delete missing section", &file, "C", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Write(row.old, row.section, row.key, row.value).has_value());
  }
}

// Edits in place: comments and blank lines keep their place, the file's spelling of names stays.
TEST(ProfileWrite, EditSequence) {
  // A new key goes after the section's last entry line, before its trailing blank and comment
  // lines; "# hash=1" is an entry, so NewKey follows it. A new section is appended with a break,
  // and "c=1" gains the break it lacked. Deleting a section removes its header through its last
  // entry, keeps the blank lines after that, and ignores a given value.
  RunSteps(
      Bars("; top comment|[A]|; comment in A|k1=v1||; comment before B|[B]|Key=old|noeq line|"
           "# hash=1|||[C]|c=1"),
      {
          {"A", "k2", "new2",
           Bars("; top comment|[A]|; comment in A|k1=v1|k2=new2||; comment before B|[B]|Key=old|"
                "noeq line|# hash=1|||[C]|c=1")},
          {"a", "K1", "changed",
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2||; comment before B|[B]|"
                "Key=old|noeq line|# hash=1|||[C]|c=1")},
          {"b", "NewKey", "nv",
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2||; comment before B|[B]|"
                "Key=old|noeq line|# hash=1|NewKey=nv|||[C]|c=1")},
          {" B ", " Spaced ", "  sp  ",
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2||; comment before B|[B]|"
                "Key=old|noeq line|# hash=1|NewKey=nv|Spaced=  sp  |||[C]|c=1")},
          {"D", "dk", "dv",
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2||; comment before B|[B]|"
                "Key=old|noeq line|# hash=1|NewKey=nv|Spaced=  sp  |||[C]|c=1|[D]|dk=dv|")},
          {"C", "c", nullptr,
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2||; comment before B|[B]|"
                "Key=old|noeq line|# hash=1|NewKey=nv|Spaced=  sp  |||[C]|[D]|dk=dv|")},
          {"E", nullptr, nullptr, std::nullopt},
          {"C", nullptr, nullptr,
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2||; comment before B|[B]|"
                "Key=old|noeq line|# hash=1|NewKey=nv|Spaced=  sp  |||[D]|dk=dv|")},
          {"A", "q", "\"quoted\"",
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2|q=\"quoted\"||"
                "; comment before B|[B]|Key=old|noeq line|# hash=1|NewKey=nv|Spaced=  sp  |||"
                "[D]|dk=dv|")},
          {"B", nullptr, "ignored",
           Bars("; top comment|[A]|; comment in A|k1=changed|k2=new2|q=\"quoted\"||"
                "; comment before B|||[D]|dk=dv|")},
      });
}

TEST(ProfileWrite, SingleEdits) {
  struct Row {
    const char* name;
    std::string_view before;
    const char* section;
    const char* key;
    const char* value;
    std::string_view after;
  };
  // A new line takes the style of the file's first break. A file without a final break gets one
  // before anything is appended, but a replacement in place keeps that absence. A replaced line
  // keeps the file's key spelling, loses its old blanks and its bytes after a NUL, and stores the
  // value as given. A section with no entries gets the new key right after its header.
  const Row rows[] = {
      // Line breaks.
      {"LF file stays LF", "[A]\nk=1\n", "A", "j", "2", "[A]\nk=1\nj=2\n"},
      {"LF file, new section", "[A]\nk=1\n", "B", "j", "2", "[A]\nk=1\n[B]\nj=2\n"},
      {"CR file stays CR", "[A]\rk=1\r", "A", "j", "2", "[A]\rk=1\rj=2\r"},
      {"first break sets the style", "[A]\nk=1\r\n", "A", "j", "2", "[A]\nk=1\r\nj=2\n"},
      {"empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"no final break, new key", "[A]\r\nk=1", "A", "j", "2", "[A]\r\nk=1\r\nj=2\r\n"},
      {"no final break, new section", "[A]\r\nk=1", "B", "j", "2", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n"},
      {"header only, no break", "[A]", "a", "k", "v", "[A]\r\nk=v\r\n"},
      {"no final break, replace", "[A]\r\nk=1", "A", "k", "2", "[A]\r\nk=2"},
      // Where a new key goes.
      {"after the last entry, before blank and comment lines",
       "[A]\r\na=1\r\n\r\n; about B\r\n[B]\r\n", "A", "n", "1",
       "[A]\r\na=1\r\nn=1\r\n\r\n; about B\r\n[B]\r\n"},
      {"a line without '=' is an entry line", "[A]\r\nbare\r\n\r\n[B]\r\n", "A", "n", "1",
       "[A]\r\nbare\r\nn=1\r\n\r\n[B]\r\n"},
      {"right after a header without entries", "[A]\r\n; c\r\n[B]\r\n", "A", "n", "1",
       "[A]\r\nn=1\r\n; c\r\n[B]\r\n"},
      {"first of duplicate sections", "[A]\r\na=1\r\n[B]\r\nb=1\r\n[A]\r\nx=2\r\n", "A", "x", "new",
       "[A]\r\na=1\r\nx=new\r\n[B]\r\nb=1\r\n[A]\r\nx=2\r\n"},
      {"lines before any header are not section \"\"", "k=1\r\n", "", "k", "2",
       "k=1\r\n[]\r\nk=2\r\n"},
      {"comment with the key's text is not the key", "[A]\r\n;k=1\r\n", "A", ";k", "2",
       "[A]\r\n;k=2\r\n;k=1\r\n"},
      // Replacing.
      {"file spelling of the key, value as given", "[A]\r\n  Key = old  \r\nz=1\r\n", "a",
       " KEY ", " new ", "[A]\r\nKey= new \r\nz=1\r\n"},
      {"first of duplicate keys", "[A]\r\nk=1\r\nK=2\r\n", "A", "K", "3", "[A]\r\nk=3\r\nK=2\r\n"},
      {"empty key name", "[A]\r\n=old\r\n", "A", "", "new", "[A]\r\n=new\r\n"},
      {"header cut at first ]", "[Sec[with]brackets]\r\nb=1\r\n", "Sec[with", "b", "2",
       "[Sec[with]brackets]\r\nb=2\r\n"},
      {"header without ]", "[Open\r\nu=1", "Open", "u", "2", "[Open\r\nu=2"},
      {"NUL junk of the replaced line goes", "[A]\r\nk=1\0junk\r\n"sv, "A", "k", "2",
       "[A]\r\nk=2\r\n"},
      {"other lines keep their bytes", "[A]\r\nx=1\0junk\r\n\xEF\xBB\xBFy=2\r\n"sv, "A", "k", "2",
       "[A]\r\nx=1\0junk\r\n\xEF\xBB\xBFy=2\r\nk=2\r\n"sv},
      // Deleting.
      {"delete first of duplicate keys", "[A]\r\nk=1\r\nK=2\r\n", "a", "K", nullptr,
       "[A]\r\nK=2\r\n"},
      {"delete the last line without break", "[A]\r\nj=0\r\nk=1", "A", "k", nullptr,
       "[A]\r\nj=0\r\n"},
      {"delete section keeps what precedes the next header",
       "top=1\r\n[A]\r\n; in A\r\na=1\r\n\r\n; about B\r\n[B]\r\nb=1\r\n", "a", nullptr, nullptr,
       "top=1\r\n\r\n; about B\r\n[B]\r\nb=1\r\n"},
      {"delete first of duplicate sections", "[A]\r\na=1\r\n[B]\r\n[A]\r\nx=2\r\n", "A", nullptr,
       nullptr, "[B]\r\n[A]\r\nx=2\r\n"},
      {"delete last section without break", "[A]\r\na=1\r\n[B]\r\nb=1", "B", nullptr, nullptr,
       "[A]\r\na=1\r\n"},
      {"delete section with only its header", "[A]\r\n[B]\r\n", "A", nullptr, nullptr, "[B]\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string before(row.before);
    const std::optional<std::string> out = Write(&before, row.section, row.key, row.value);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(Show(*out), Show(row.after));
  }
}

// What a write stores reads back through Parse as the read rules say.
TEST(ProfileWrite, ReadsBack) {
  struct Row {
    const char* value;
    std::string_view read;
  };
  // Write stores the value as given, and reading it back trims blanks and strips quotes, so "
  // padded\t" reads "padded" and "'a' " reads "a". The key "K" replaces the existing "k", which
  // keeps the file's spelling and is read back as "k".
  const Row rows[] = {
      {"plain", "plain"}, {"  padded\t", "padded"}, {"\"quoted\"", "quoted"},
      {"'a' ", "a"},       {"", ""},                {"a=b;c", "a=b;c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const std::string before = "[S]\r\nk=old\r\n";
    const std::optional<std::string> out = Write(&before, "S", "K", row.value);
    ASSERT_TRUE(out.has_value());
    const Document doc = Parse(*out);
    ExpectValue(&doc, "S", "k", "DEF", 60, row.read);
  }
}

}  // namespace
}  // namespace winrules::profile
