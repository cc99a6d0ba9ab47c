// Tests for the REGEDIT4 writer and reader.
#include "winrules/regfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace winrules::regfile {

// Readable failure output: bytes outside printable ASCII are shown as \xNN.
void PrintTo(const Value& value, std::ostream* os) {
  // Prints each byte of a string: printable ASCII from 0x20 to 0x7e goes out as is, and any other
  // byte becomes \x plus two lowercase hex digits. For example, byte 0xe9 indexes kHex[14] and
  // kHex[9] and prints as \xe9.
  auto bytes = [os](std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : s) {
      // Iterating as unsigned char makes bytes from 0x80 up compare as large values, so they take
      // the escape branch instead of turning negative.
      if (c >= 0x20 && c < 0x7f) {
        *os << c;
      } else {
        *os << "\\x" << kHex[c >> 4] << kHex[c & 0xf];
      }
    }
  };
  *os << "{name \"";
  // Both name and data go through the escaper because either may hold NULs, line breaks or high
  // bytes, which would otherwise make gtest failure output unreadable.
  bytes(value.name);
  *os << "\" type " << value.type << " data \"";
  bytes(value.data);
  *os << "\"" << (value.is_delete ? " delete" : "") << "}";
}

// Writes a key the way the file syntax shows it, [path] or [-path], followed by each of its
// values, so a mismatch in EXPECT_EQ shows which key and value differ.
void PrintTo(const Key& key, std::ostream* os) {
  *os << (key.is_delete ? "[-" : "[") << key.path << "]";
  for (const Value& value : key.values) {
    *os << " ";
    PrintTo(value, os);
  }
}

namespace {

using namespace std::string_literals;

// These are the type numbers the writer emits in the hex(N) tag, in hex: kExpandSz appears as
// hex(2) and kQword as hex(b).
constexpr std::uint32_t kNone = 0, kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4,
                        kMultiSz = 7, kQword = 11;

// data is the raw byte image, including any terminating NUL. A string type is written in quoted
// form only when it ends in exactly that NUL: "Default\0" gives @="Default", while "ab" without a
// NUL gives hex(1):61,62.
Value Val(std::string name, std::uint32_t type, std::string data) {
  return Value{std::move(name), type, std::move(data), false};
}

// Uses type 0 and empty data because the round-trip tests expect the parser to produce exactly
// this shape for a "=-" line.
Value DeleteVal(std::string name) { return Value{std::move(name), 0, "", true}; }

// Returns count consecutive byte values starting at first, so Bytes(0, 256) holds every byte once.
// Values above 127 still become one byte each through the char cast.
std::string Bytes(int first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(first + i));
  return s;
}

// EXPECT rather than ASSERT: a parse failure is reported with its line and message, and the
// caller's comparison still runs on whatever keys came back.
std::vector<Key> MustParse(std::string_view text) {
  std::vector<Key> keys;
  ParseError error;
  EXPECT_TRUE(Parse(text, &keys, &error)) << "line " << error.line << ": " << error.message;
  return keys;
}

// ---- Golden text ----

std::vector<Key> SmallRegistry() {
  // Covers each output form the writer chooses between. It pairs entry for entry with
  // kSmallRegistryText, so both directions can be checked against one golden text.
  return {
      Key{"HKEY_LOCAL_MACHINE\\Software\\Ardentix",
          false,
          {
              Val("", kSz, "Default\0"s),
              Val("Empty", kSz, "\0"s),
              Val("Path", kSz, "C:\\Program Files\\\"Ardentix\"\0"s),
              Val("Caf\xe9", kSz, "na\xefve\0"s),
              Val("Count", kDword, "\x0a\0\0\0"s),
              Val("Blob", kBinary, "\x01\x02\xff"s),
              Val("Expand", kExpandSz, "%\0"s),
              Val("Multi", kMultiSz, "a\0\0"s),
              Val("Qword", kQword, "\x01\0\0\0\0\0\0\0"s),
              Val("None", kNone, ""),
              Val("Short", kDword, "\x01\x02"),
              Val("Raw", kSz, "ab"),
              Val("Lines", kSz, "a\r\nb\0"s),
              Val("Bare", kSz, ""),
              Val("Big", kBinary, Bytes(0, 30)),
              DeleteVal("Gone"),
          }},
      Key{"HKEY_CURRENT_USER\\Software\\Old", true, {}},
      Key{"HKEY_CURRENT_USER\\Software\\Ardentix", false, {DeleteVal(""), Val("N", kSz, "x\0"s)}},
  };
}

// Each CR or LF in data forces hex(1), as "Lines" shows. A dword that is not 4 bytes falls back to
// hex(4). "Big" wraps after 23 bytes: 10 characters of prefix plus 23 times 3 for "xx," plus the
// backslash is exactly 80 columns, and the remaining 7 of the 30 bytes go on an indented
// continuation line.
constexpr std::string_view kSmallRegistryText =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ardentix]\r\n"
    "@=\"Default\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"Ardentix\\\"\"\r\n"
    "\"Caf\xe9\"=\"na\xefve\"\r\n"
    "\"Count\"=dword:0000000a\r\n"
    "\"Blob\"=hex:01,02,ff\r\n"
    "\"Expand\"=hex(2):25,00\r\n"
    "\"Multi\"=hex(7):61,00,00\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"None\"=hex(0):\r\n"
    "\"Short\"=hex(4):01,02\r\n"
    "\"Raw\"=hex(1):61,62\r\n"
    "\"Lines\"=hex(1):61,0d,0a,62,00\r\n"
    "\"Bare\"=hex(1):\r\n"
    "\"Big\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
    "  17,18,19,1a,1b,1c,1d\r\n"
    "\"Gone\"=-\r\n"
    "\r\n"
    "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Ardentix]\r\n"
    "@=-\r\n"
    "\"N\"=\"x\"\r\n"
    "\r\n";

// Byte-for-byte comparison, so line endings, blank lines, hex case and wrap points are all fixed
// by the golden text.
TEST(RegfileGoldenTest, FormatsEveryValueForm) {
  EXPECT_EQ(Format(SmallRegistry()), kSmallRegistryText);
}

// Reading must undo every choice the writer made. Quoted text regains its terminating NUL, and
// dword:0000000a becomes the little-endian bytes 0a 00 00 00.
TEST(RegfileGoldenTest, ParsesBackToTheSameKeys) {
  EXPECT_EQ(MustParse(kSmallRegistryText), SmallRegistry());
}

// The reader also accepts a bare header with no line ending at all.
TEST(RegfileGoldenTest, EmptyRegistryIsJustTheHeader) {
  EXPECT_EQ(Format({}), "REGEDIT4\r\n\r\n");
  EXPECT_TRUE(MustParse("REGEDIT4\r\n\r\n").empty());
  EXPECT_TRUE(MustParse("REGEDIT4").empty());
}

// A deleted key's values are dropped on write, so this input is one the writer does not
// round-trip.
TEST(RegfileGoldenTest, DeletedKeyDropsItsValues) {
  EXPECT_EQ(Format({Key{"HKEY_USERS\\X", true, {Val("a", kSz, "b\0"s)}}}),
            "REGEDIT4\r\n\r\n[-HKEY_USERS\\X]\r\n\r\n");
}

// ---- Round trip ----

TEST(RegfileRoundTripTest, TrickyValuesSurvive) {
  struct Case {
    const char* label;
    Value value;
  };
  // Every byte value from 0 to 255, shared by the sz and binary cases below.
  std::string all_bytes = Bytes(0, 256);
  // The cases target the edges of the quoted-string, dword and name encodings. Among them are
  // embedded NULs, line breaks, data of lengths other than 4 for dwords, and type numbers far
  // beyond the named ones.
  const Case cases[] = {
      {"sz with embedded NUL", Val("a", kSz, "x\0y\0"s)},
      {"sz of two NULs", Val("a", kSz, "\0\0"s)},
      {"sz with CRLF inside", Val("a", kSz, "line1\r\nline2\0"s)},
      {"sz with lone CR", Val("a", kSz, "x\ry\0"s)},
      {"sz with lone LF", Val("a", kSz, "x\ny\0"s)},
      {"sz without NUL", Val("a", kSz, "text")},
      {"sz of zero bytes", Val("a", kSz, "")},
      {"sz ending in backslash", Val("a", kSz, "C:\\\0"s)},
      {"sz of quotes and backslashes", Val("a", kSz, "\\\"\\\\\"\"\0"s)},
      {"sz with high bytes", Val("a", kSz, "\x80\xff\xa0\0"s)},
      {"sz with hex look-alike", Val("a", kSz, "hex:01,\\\0"s)},
      {"sz with comment and key characters", Val("a", kSz, ";[x]=@\0"s)},
      {"sz with leading and trailing blanks", Val("a", kSz, "  x \t\0"s)},
      {"sz of every byte", Val("a", kSz, all_bytes)},
      {"default value", Val("", kSz, "d\0"s)},
      {"name is @", Val("@", kSz, "d\0"s)},
      {"name with quote, backslash, equals", Val("a\"b\\c=d", kSz, "x\0"s)},
      {"name ending in backslash", Val("dir\\", kDword, "\1\2\3\4")},
      {"name with line breaks and NUL", Val("a\r\nb\rc\nd\0e"s, kSz, "x\0"s)},
      {"name with high bytes", Val("\xe9\xff", kBinary, "\x01")},
      {"name with blanks", Val(" a ", kBinary, "\x01")},
      {"dword max", Val("a", kDword, "\xff\xff\xff\xff")},
      {"dword byte order", Val("a", kDword, "\x01\x02\x03\x04")},
      {"dword of 3 bytes", Val("a", kDword, "\1\2\3")},
      {"dword of 5 bytes", Val("a", kDword, "\1\2\3\4\5")},
      {"dword of 0 bytes", Val("a", kDword, "")},
      {"binary empty", Val("a", kBinary, "")},
      {"binary of every byte", Val("a", kBinary, all_bytes)},
      {"binary with long name", Val(std::string(200, 'n'), kBinary, Bytes(0, 100))},
      {"type 0 with data", Val("a", kNone, "\0\1"s)},
      {"type 0x10", Val("a", 0x10, "\1")},
      {"type 0xffffffff", Val("a", 0xffffffffu, "\1")},
      {"expand sz", Val("a", kExpandSz, "%PATH%\0"s)},
      {"multi sz", Val("a", kMultiSz, "one\0two\0\0"s)},
      {"deleted value", DeleteVal("a")},
      {"deleted default value", DeleteVal("")},
  };
  // Every case is also gathered under one key, so the values must round-trip side by side as well
  // as alone. This catches an encoding that disturbs how the following line is read.
  std::vector<Key> everything{Key{"HKEY_LOCAL_MACHINE\\All", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each value is first checked alone under its own key, so a failure can be pinned to the label
    // in the trace.
    const std::vector<Key> keys{Key{"HKEY_LOCAL_MACHINE\\Software\\T", false, {c.value}}};
    EXPECT_EQ(MustParse(Format(keys)), keys);
    everything.front().values.push_back(c.value);
  }
  EXPECT_EQ(MustParse(Format(everything)), everything);
}

// Key B appears twice and its values are not sorted. The reader must keep file order and must not
// merge repeated keys. Paths holding brackets, a trailing blank, a leading dash or a high byte
// must also survive.
TEST(RegfileRoundTripTest, KeyPathsAndOrderSurvive) {
  const std::vector<Key> keys{
      Key{"HKEY_CLASSES_ROOT", false, {Val("", kSz, "root\0"s)}},
      Key{"HKEY_CURRENT_CONFIG\\name with ] and [ and spaces ", false, {}},
      Key{"HKEY_PERFORMANCE_DATA\\-dash\\\xe9", false, {Val("a", kBinary, "")}},
      Key{"HKEY_DYN_DATA\\X", true, {}},
      Key{"HKEY_LOCAL_MACHINE\\B", false, {Val("z", kBinary, "1"), Val("a", kBinary, "2")}},
      Key{"HKEY_LOCAL_MACHINE\\A", false, {}},
      Key{"HKEY_LOCAL_MACHINE\\B", false, {Val("z", kBinary, "3")}},
  };
  EXPECT_EQ(MustParse(Format(keys)), keys);
}

// Key names may hold line breaks (a macro value in a script's section name can bring one); a key
// line cannot, so they are escaped and a saved registry still loads.
TEST(RegfileRoundTripTest, KeyNamesWithLineBreaksSurvive) {
  // The expected text shows each CR or LF in a path written as two backslashes and the letter r or
  // n.
  EXPECT_EQ(Format({Key{"HKEY_USERS\\a\r\nb", false, {}}}),
            "REGEDIT4\r\n\r\n[HKEY_USERS\\a\\\\r\\\\nb]\r\n\r\n");
  // These names place the escaped line breaks next to real separators and next to literal r and n
  // letters, so the reader must tell the escape apart from a plain name.
  const std::vector<Key> keys{
      Key{"HKEY_CURRENT_USER\\Software\\a\r\nb", false, {Val("v", kSz, "x\0"s)}},
      Key{"HKEY_CURRENT_USER\\\r\\\n", false, {}},           // names that are only a line break
      Key{"HKEY_CURRENT_USER\\x\r\\rn\\\nn", true, {}},   // beside separators and the letters
      Key{"HKEY_CURRENT_USER\\r\\n", false, {Val("w", kBinary, "\1")}},
  };
  EXPECT_EQ(MustParse(Format(keys)), keys);
}

// 512 binary bytes plus 1000 multi-sz bytes. At 3 columns per byte, an 80-column line holds at
// most 26 bytes, so at least 57 continuation lines must appear.
TEST(RegfileRoundTripTest, LongHexLinesWrapWithinEightyColumns) {
  const std::vector<Key> keys{Key{"HKEY_USERS\\W",
                                  false,
                                  {Val("a", kBinary, Bytes(0, 256) + Bytes(0, 256)),
                                   Val("b", kMultiSz, std::string(1000, 'q')),
                                   Val(std::string(90, 'n'), kBinary, Bytes(0, 50))}}};
  const std::string text = Format(keys);
  std::size_t start = 0;
  int continuation_lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line = std::string_view(text).substr(start, end - start);
    SCOPED_TRACE(std::string(line));
    if (line.starts_with("  ")) ++continuation_lines;
    // Lines of the value with the 90-character name are exempt, since its name alone passes 80
    // columns. Its continuation lines start with blanks and are still checked.
    if (!line.starts_with("\"nnnn")) {
      EXPECT_LE(line.size(), 80u);
    }
    // A trailing backslash must come only right after a comma, so wrapping never splits or joins a
    // byte; the reader rejects "02\" followed by "03" as '0203'.
    if (line.ends_with("\\")) {
      EXPECT_TRUE(line.ends_with(",\\"));
    }
    // Skips the CRLF pair; the ASSERT above means the last line must end in CRLF too.
    start = end + 2;
  }
  EXPECT_GT(continuation_lines, 40);
  EXPECT_EQ(MustParse(text), keys);
}

// 500 keys with 100 values each, cycling by v % 3 through a string holding a backslash and a
// quote, a 4-byte dword, and a 40-byte binary that wraps.
TEST(RegfileRoundTripTest, LargeFile) {
  std::vector<Key> keys;
  for (int k = 0; k < 500; ++k) {
    Key key{"HKEY_LOCAL_MACHINE\\Software\\Big\\K" + std::to_string(k), false, {}};
    for (int v = 0; v < 100; ++v) {
      const std::string name = "v" + std::to_string(v);
      switch (v % 3) {
        case 0: key.values.push_back(Val(name, kSz, "value \\ \"" + name + '\0')); break;
        case 1: key.values.push_back(Val(name, kDword, Bytes(v, 4))); break;
        default: key.values.push_back(Val(name, kBinary, Bytes(v, 40))); break;
      }
    }
    keys.push_back(std::move(key));
  }
  EXPECT_EQ(MustParse(Format(keys)), keys);
}

// ---- Reading ----

TEST(RegfileParseTest, DeletionForms) {
  // Uses LF-only line ends and no blank line after the header. "=-" must give a deleted value, and
  // "@=-" the deleted default value with an empty name.
  const std::vector<Key> keys = MustParse(
      "REGEDIT4\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Gone]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Kept]\n"
      "\"old\"=-\n"
      "@=-\n"
      "\"new\"=\"v\"\n");
  const std::vector<Key> expected{
      Key{"HKEY_LOCAL_MACHINE\\Software\\Gone", true, {}},
      Key{"HKEY_LOCAL_MACHINE\\Software\\Kept",
          false,
          {DeleteVal("old"), DeleteVal(""), Val("new", kSz, "v\0"s)}},
  };
  EXPECT_EQ(keys, expected);
}

// Rewrites each CRLF pair as a lone LF or a lone CR; ++i skips the LF of the pair.
// kSmallRegistryText has no other raw CR or LF bytes, since the CR and LF inside "Lines" appear as
// hex text.
TEST(RegfileParseTest, AnyLineEndingReadsTheSame) {
  std::string crlf(kSmallRegistryText);
  std::string lf, cr;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf.compare(i, 2, "\r\n") == 0) {
      lf += '\n';
      cr += '\r';
      ++i;
    } else {
      lf += crlf[i];
      cr += crlf[i];
    }
  }
  EXPECT_EQ(MustParse(lf), SmallRegistry());
  EXPECT_EQ(MustParse(cr), SmallRegistry());
}

// Hand-edited files: each row is one value line under a key, with the value it must give.
TEST(RegfileParseTest, AcceptsHandEditedVariants) {
  struct Case {
    const char* label;
    std::string line;
    Value expected;
  };
  // Reading is looser than writing. A short dword such as dword:1 is padded to 4 little-endian
  // bytes. Hex forms keep any byte count, so a 2-byte hex(B) stays 2 bytes. Escapes like \r, \n
  // and \0 are accepted in quoted text.
  const Case cases[] = {
      {"blanks around =", "\"a\" = \"b\"", Val("a", kSz, "b\0"s)},
      {"leading and trailing blanks", "  \t\"a\"=\"b\"  \t", Val("a", kSz, "b\0"s)},
      {"default with blanks", "@ = dword:1", Val("", kDword, "\1\0\0\0"s)},
      {"short dword, upper case", "\"a\"=DWORD:FF", Val("a", kDword, "\xff\0\0\0"s)},
      {"upper case HEX and type", "\"a\"=HEX(B):0A,Ff", Val("a", kQword, "\x0a\xff")},
      {"hex(3) is binary", "\"a\"=hex(3):01", Val("a", kBinary, "\x01")},
      {"hex(1) of zero bytes", "\"a\"=hex(1):", Val("a", kSz, "")},
      {"single-digit bytes", "\"a\"=hex:1,2,f", Val("a", kBinary, "\x01\x02\x0f")},
      {"blanks between bytes", "\"a\"=hex: 01 , 02 ,03", Val("a", kBinary, "\x01\x02\x03")},
      {"trailing comma", "\"a\"=hex:01,02,", Val("a", kBinary, "\x01\x02")},
      {"continuation", "\"a\"=hex:01,\\\n  02,\\\n\t03", Val("a", kBinary, "\x01\x02\x03")},
      {"blank after continuation", "\"a\"=hex:01,\\  \n  02", Val("a", kBinary, "\x01\x02")},
      {"escapes for line breaks", "\"a\\r\\n\\0\"=\"\\n\"", Val("a\r\n\0"s, kSz, "\n\0"s)},
      {"string ending in escaped backslash", "\"a\"=\"x\\\\\"", Val("a", kSz, "x\\\0"s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each line is wrapped with a comment line and blank lines, so each case also checks that
    // those are skipped.
    const std::vector<Key> keys =
        MustParse("REGEDIT4\n\n; comment\n[HKEY_LOCAL_MACHINE\\K]\n\n" + c.line + "\n\n");
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].values.size(), 1u);
    EXPECT_EQ(keys[0].values[0], c.expected);
  }
}

TEST(RegfileParseTest, AcceptsRootNamesInAnyCaseAndKeepsTheirSpelling) {
  // The UTF-8 byte order mark before the header is skipped. Root names match in any letter case,
  // but the path keeps the spelling found in the file.
  const std::vector<Key> keys =
      MustParse("\xEF\xBB\xBFREGEDIT4\r\n[hkey_local_machine\\Sw]\r\n[-Hkey_Users\\.DEFAULT]\r\n");
  const std::vector<Key> expected{Key{"hkey_local_machine\\Sw", false, {}},
                                  Key{"Hkey_Users\\.DEFAULT", true, {}}};
  EXPECT_EQ(keys, expected);
}

TEST(RegfileParseTest, ReportsMalformedLines) {
  struct Case {
    const char* label;
    std::string text;
    int line;
    const char* message_part;
  };
  const std::string head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n";  // value lines from 4
  const Case cases[] = {
      {"empty file", "", 1, "REGEDIT4"},
      {"other header", "Windows Registry Editor\r\n\r\n", 1, "REGEDIT4"},
      {"header not first", "\r\nREGEDIT4\r\n", 1, "REGEDIT4"},
      {"value before any key", "REGEDIT4\r\n\r\n\"a\"=\"b\"\r\n", 3, "before any key"},
      {"value under deleted key", "REGEDIT4\n[-HKEY_USERS\\X]\n@=\"b\"\n", 3, "deleted key"},
      {"unrecognised line", head + "a=b\r\n", 4, "unrecognised line"},
      {"unknown root", "REGEDIT4\n\n[HKEY_NOWHERE\\X]\n", 3, "unknown root key 'HKEY_NOWHERE'"},
      {"abbreviated root", "REGEDIT4\n\n[HKLM\\X]\n", 3, "unknown root key"},
      {"empty key path", "REGEDIT4\n\n[]\n", 3, "unknown root key"},
      {"missing ]", "REGEDIT4\n\n[HKEY_USERS\\X\n", 3, "missing ']'"},
      {"text after ]", "REGEDIT4\n\n[HKEY_USERS\\X] y\n", 3, "after ']'"},
      {"empty key name", "REGEDIT4\n\n[HKEY_USERS\\\\X]\n", 3, "empty key name"},
      {"trailing backslash in path", "REGEDIT4\n\n[HKEY_USERS\\X\\]\n", 3, "empty key name"},
      {"escaped line break after an empty name", "REGEDIT4\n\n[HKEY_USERS\\\\\\\\r]\n", 3,
       "empty key name"},
      {"unterminated name", head + "\"a=\"b\"\r\n", 4, "expected '='"},
      {"unterminated name at end", head + "\"abc\r\n", 4, "unterminated string"},
      {"unterminated string data", head + "\"a\"=\"b\r\n", 4, "unterminated string"},
      {"string ends in lone backslash", head + "\"a\"=\"b\\\r\n", 4, "unterminated string"},
      {"bad escape", head + "\"a\"=\"C:\\temp\"\r\n", 4, "bad escape sequence '\\t'"},
      {"missing =", head + "\"a\" \"b\"\r\n", 4, "expected '='"},
      {"missing data", head + "\"a\"=\r\n", 4, "missing value data"},
      {"unrecognised data", head + "\"a\"=123\r\n", 4, "unrecognised value data"},
      {"text after string", head + "\"a\"=\"b\" c\r\n", 4, "after string"},
      {"text after delete", head + "\"a\"=- c\r\n", 4, "unrecognised value data"},
      {"dword too long", head + "@=dword:123456789\r\n", 4, "bad dword"},
      {"dword empty", head + "@=dword:\r\n", 4, "bad dword"},
      {"dword not hex", head + "@=dword:0000000g\r\n", 4, "bad dword"},
      {"hex type not hex", head + "@=hex(g):00\r\n", 4, "bad hex(type)"},
      {"hex type too long", head + "@=hex(123456789):00\r\n", 4, "bad hex(type)"},
      {"hex type empty", head + "@=hex():00\r\n", 4, "bad hex(type)"},
      {"hex type without colon", head + "@=hex(1)00\r\n", 4, "bad hex(type)"},
      {"hex type unclosed", head + "@=hex(1:00\r\n", 4, "bad hex(type)"},
      {"bad hex digit", head + "@=hex:01,zz\r\n", 4, "bad hex byte 'zz'"},
      {"three hex digits", head + "@=hex:123\r\n", 4, "bad hex byte '123'"},
      {"empty hex byte", head + "@=hex:01,,02\r\n", 4, "bad hex byte ''"},
      {"leading comma", head + "@=hex:,01\r\n", 4, "bad hex byte"},
      {"bytes without comma", head + "@=hex:01 02\r\n", 4, "bad hex byte"},
      {"bad byte on continuation", head + "@=hex:01,\\\r\n  02,\\\r\n  0x\r\n", 6,
       "bad hex byte '0x'"},
      {"joined bytes without comma", head + "@=hex:01,02\\\r\n  03\r\n", 4, "'0203'"},
      {"continuation past end", head + "@=hex:01,\\\r\n  02,\\", 5, "past end of file"},
      {"CR-only line count", "REGEDIT4\r\r[HKEY_USERS\\X]\r\"a\"=bad\r", 4,
       "unrecognised value data"},
      {"LF-only line count", "REGEDIT4\n\n; c\n[HKEY_USERS\\X]\n\n\"a\"=bad\n", 6,
       "unrecognised value data"},
      {"error after good keys", head + "@=\"ok\"\r\n[HKEY_USERS\\Y]\r\n\"a\"=\"\\x\"\r\n", 6,
       "bad escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Seeded with a stale key, so the test checks that a failed parse leaves the output empty,
    // dropping both old contents and keys already read.
    std::vector<Key> keys{Key{"stale", false, {}}};
    ParseError error;
    EXPECT_FALSE(Parse(c.text, &keys, &error));
    EXPECT_EQ(error.line, c.line);
    // The message is matched by substring, so only the quoted part is fixed and the wording around
    // it may change.
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << error.message;
    EXPECT_TRUE(keys.empty());
  }
}

TEST(RegfileParseTest, ErrorOutputIsOptional) {
  std::vector<Key> keys;
  // A null error pointer is allowed; "nope" still fails the header check and returns false.
  EXPECT_FALSE(Parse("nope", &keys, nullptr));
}

}  // namespace
}  // namespace winrules::regfile
