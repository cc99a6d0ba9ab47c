// Tests for the 5.00 form of registry files: UTF-16 and UTF-8 reading into an ANSI code page, the
// characters that do not fit, the messages for what cannot be read, and the UTF-16 writer.
#include "winrules/regfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/poison.h"

namespace winrules::regfile {
namespace {

using namespace std::string_literals;
using support::Show;

constexpr std::uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7,
                        kQword = 11;

// UTF-16 LE bytes of a UTF-16 literal, after a byte-order mark when asked: the fixture is made
// without the code under test.
std::string Utf16(std::u16string_view text, bool mark = true) {
  std::string out = mark ? "\xFF\xFE" : "";
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

// As regedit exports it: Cyrillic names and text, escapes, a number, binary data wrapped over
// two lines, an expandable and a multi-string (UTF-16 in hex), a 64-bit number, deletions.
constexpr std::u16string_view kExport =
    u"Windows Registry Editor Version 5.00\r\n"
    u"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Словарь]\r\n"
    u"@=\"Главный\"\r\n"
    u"\"Путь\"=\"C:\\\\Program Files\\\\\\\"Кав\\\"\"\r\n"
    u"\"Count\"=dword:0000000a\r\n"
    u"\"Blob\"=hex:01,02,\\\r\n"
    u"  ff\r\n"
    u"\"Expand\"=hex(2):25,00,41,00,25,00,5c,00,1f,04,00,00\r\n"
    u"\"Multi\"=hex(7):61,00,00,00,42,04,00,00,00,00\r\n"
    u"\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    u"\"Gone\"=-\r\n"
    u"\r\n"
    u"[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
    u"\r\n";

// The same in code page 1251.
std::vector<Key> ExportIn1251() {
  return {
      Key{"HKEY_CURRENT_USER\\Software\\\xD1\xEB\xEE\xE2\xE0\xF0\xFC",
          false,
          {
              Value{"", kSz, "\xC3\xEB\xE0\xE2\xED\xFB\xE9\0"s, false},
              Value{"\xCF\xF3\xF2\xFC", kSz, "C:\\Program Files\\\"\xCA\xE0\xE2\"\0"s, false},
              Value{"Count", kDword, "\x0a\0\0\0"s, false},
              Value{"Blob", kBinary, "\x01\x02\xff"s, false},
              Value{"Expand", kExpandSz, "%A%\\\xCF\0"s, false},
              Value{"Multi", kMultiSz, "a\0\xF2\0\0"s, false},
              Value{"Big", kQword, "\x01\0\0\0\0\0\0\0"s, false},
              Value{"Gone", 0, "", true},
          }},
      Key{"HKEY_CURRENT_USER\\Software\\Old", true, {}},
  };
}

// The export's text in UTF-8, as a hand-edited file holds it.
std::string ExportInUtf8() {
  std::string out;
  for (char16_t unit : kExport) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else {  // all of the fixture's other characters take two bytes
      out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

TEST(RegfileVersion5, ReadsEveryEncodingIntoTheCodePage) {
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"UTF-16 LE with a mark, as regedit writes it", Utf16(kExport)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + ExportInUtf8()},
      {"UTF-8 without one", ExportInUtf8()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<Key> keys;
    ParseError error;
    std::vector<MissingCharacter> missing;
    Form form = Form::kRegedit4;
    ASSERT_TRUE(ParseFile(row.bytes, 1251, &keys, &error, &missing, &form))
        << "line " << error.line << ": " << error.message;
    EXPECT_EQ(keys, ExportIn1251());
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(form, Form::kVersion5);
  }
}

TEST(RegfileVersion5, CharactersTheCodePageLacksBecomeQuestionMarksAndAreListed) {
  // 1252 has no Cyrillic: every such character is listed with its line, in file order.
  std::vector<Key> keys;
  std::vector<MissingCharacter> missing;
  ParseError error;
  ASSERT_TRUE(ParseFile(Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                              u"[HKEY_CURRENT_USER\\Я]\r\n"
                              u"\"Café\"=\"€ ok\"\r\n"
                              u"\"x\"=hex(2):16,04,00,00\r\n"
                              u"\"Smile\"=\"\xD83D\xDE00\"\r\n"),
                        1252, &keys, &error, &missing, nullptr));
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].path, "HKEY_CURRENT_USER\\?");
  EXPECT_EQ(keys[0].values[0], (Value{"Caf\xE9", kSz, "\x80 ok\0"s, false}));
  EXPECT_EQ(keys[0].values[1], (Value{"x", kExpandSz, "?\0"s, false}));
  EXPECT_EQ(keys[0].values[2], (Value{"Smile", kSz, "?\0"s, false}));
  EXPECT_EQ(missing, (std::vector<MissingCharacter>{{3, 0x042F}, {5, 0x0416}, {6, 0x1F600}}));
}

TEST(RegfileVersion5, SaysWhichLineItCannotRead) {
  const struct {
    std::string bytes;
    int line;
    std::string_view message;
  } rows[] = {
      {Utf16(u"Windows Registry Editor Version 4.00\r\n"), 1,
       "missing REGEDIT4 header line (or Windows Registry Editor Version 5.00)"},
      {"\xFF\xFE" "W\0x", 1,
       "the file begins with a UTF-16 byte-order mark but is not UTF-16 LE text"},
      {Utf16(u"REGEDIT4\r\n"), 1, "a REGEDIT4 file in UTF-16: save it as ANSI text"},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\x]\r\n\"a\"=\"caf\xE9\"\r\n", 4,
       "text that is not UTF-8 (a 5.00 file is Unicode: save it as UTF-16 or UTF-8)"},
      {Utf16(u"Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\x]\r\n\"e\"=hex(2):41,00,42\r\n"),
       3, "hex(2) data is not UTF-16 LE text (an odd number of bytes or a lone surrogate)"},
      {Utf16(u"Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\x]\r\n"
             u"\"b\"=hex:01,\\\r\n  0g\r\n"),
       4, "bad hex byte '0g'"},
      {Utf16(u"Windows Registry Editor Version 5.00\r\n[HKLM\\x]\r\n"), 2,
       "unknown root key 'HKLM'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Show(row.bytes));
    std::vector<Key> keys{Key{"stale", false, {}}};
    std::vector<MissingCharacter> missing{{9, 9}};
    ParseError error;
    EXPECT_FALSE(ParseFile(row.bytes, 1251, &keys, &error, &missing, nullptr));
    EXPECT_EQ(error.line, row.line);
    EXPECT_EQ(error.message, row.message);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(missing.empty());
  }
}

TEST(RegfileVersion5, Regedit4StaysAsItWas) {
  // ParseFile reads REGEDIT4 bytes as they are; Parse still takes REGEDIT4 alone.
  const std::string regedit4 = "REGEDIT4\r\n\r\n[HKEY_USERS\\x]\r\n\"a\"=\"caf\xE9\"\r\n";
  std::vector<Key> keys;
  Form form = Form::kVersion5;
  ASSERT_TRUE(ParseFile(regedit4, 1251, &keys, nullptr, nullptr, &form));
  EXPECT_EQ(form, Form::kRegedit4);
  EXPECT_EQ(keys, (std::vector<Key>{Key{"HKEY_USERS\\x", false, {{"a", kSz, "caf\xE9\0"s, false}}}}));

  ParseError error;
  EXPECT_FALSE(Parse(ExportInUtf8(), &keys, &error));
  EXPECT_EQ(error.message, "missing REGEDIT4 header line");
}

TEST(RegfileVersion5, WritesUtf16AsRegeditDoesAndReadsItBack) {
  const std::vector<Key> keys = ExportIn1251();
  const std::string written = FormatVersion5(keys, 1251);
  // What regedit writes: strings in quotes, text types in UTF-16 hex, long hex wrapped (the
  // export's one wrap falls where the writer would not put it, so that line is compared apart).
  std::u16string expected(kExport);
  const std::u16string wrapped = u"hex:01,02,\\\r\n  ff";
  expected.replace(expected.find(wrapped), wrapped.size(), u"hex:01,02,ff");
  EXPECT_EQ(written, Utf16(expected));
  std::vector<Key> back;
  ParseError error;
  ASSERT_TRUE(ParseFile(written, 1251, &back, &error, nullptr, nullptr)) << error.message;
  EXPECT_EQ(back, keys);

  // A REG_SZ that a quoted string cannot hold goes as hex(1) in UTF-16, and comes back.
  const std::vector<Key> odd{Key{"HKEY_USERS\\x", false, {{"l", kSz, "\xE9\r\n\0"s, false}}}};
  EXPECT_EQ(FormatVersion5(odd, 1252),
            Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\x]\r\n"
                  u"\"l\"=hex(1):e9,00,0d,00,0a,00,00,00\r\n\r\n"));
  ASSERT_TRUE(ParseFile(FormatVersion5(odd, 1252), 1252, &back, nullptr, nullptr, nullptr));
  EXPECT_EQ(back, odd);
}

}  // namespace
}  // namespace winrules::regfile
