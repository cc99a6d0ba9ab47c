// Script text operations: root key names, quote stripping, macro expansion, value data.
#include <cstring>
#include <string>

#include "regscript/regscript.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

using regscript::ScriptContext;

// The folders the macros below expand to, each with its backslash: on the model the default
// configured paths, under Wine what the system answers for each folder.
struct MacroFolders {
  // windows is what $1 gives, system what $2 gives and documents what $a gives, as the rows below
  // use them.
  std::string windows, system, documents;
};

// The model answers its fixed defaults. Otherwise each folder is asked, and a backslash is added
// only where the answer lacks one, so each field ends in exactly one.
MacroFolders ExpectedFolders() {
  if (support::IsEmulated()) {
    return {"C:\\WINDOWS\\", "C:\\WINDOWS\\SYSTEM\\", "C:\\My Documents\\"};
  }
  // Wine gives some folders with a backslash already (the documents folder of its prefix).
  auto ending_in_backslash = [](std::string path) {
    return path.ends_with('\\') ? path : path + "\\";
  };
  return {ending_in_backslash(support::WindowsDir()), ending_in_backslash(support::SystemDir()),
          ending_in_backslash(support::SpecialFolderPath(platform::CSIDL_PERSONAL))};
}

// Root names match by prefix and without regard to case. Anything after the prefix up to the first
// backslash is ignored, as HKEY_USERSX shows, and the subkey is everything after that backslash.
// No backslash gives a null subkey and a final backslash an empty one; an abbreviation, a
// shortened name or an empty string gives a null root.
TEST(ParseRootKey, RecognisesRootNamesByPrefix) {
  struct Row {
    const char* name;
    platform::HKEY root;
    const char* subkey;  // null: no backslash
  } rows[] = {
      {"HKEY_CLASSES_ROOT\\.txt", platform::HKEY_CLASSES_ROOT, ".txt"},
      {"hkey_current_user\\Software\\X", platform::HKEY_CURRENT_USER, "Software\\X"},
      {"HKEY_LOCAL_MACHINE\\Software\\X", platform::HKEY_LOCAL_MACHINE, "Software\\X"},
      {"HKEY_USERSX\\.DEFAULT\\Y", platform::HKEY_USERS, ".DEFAULT\\Y"},
      {"HKEY_PERFORMANCE_DATA\\a", platform::HKEY_PERFORMANCE_DATA, "a"},
      {"HKEY_CURRENT_CONFIG\\a\\b", platform::HKEY_CURRENT_CONFIG, "a\\b"},
      {"HKEY_DYN_DATA\\PerfStats", platform::HKEY_DYN_DATA, "PerfStats"},
      {"HKEY_CURRENT_USER", platform::HKEY_CURRENT_USER, nullptr},
      {"HKEY_CURRENT_USER\\", platform::HKEY_CURRENT_USER, ""},
      {"HKLM\\Software\\X", nullptr, nullptr},
      {"UNINSTALL", nullptr, nullptr},
      {"HKEY_LOCAL_MACHIN\\X", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A sentinel value: the null expected for unrecognised names shows that ParseRootKey writes
    // the subkey even when it finds no root.
    const char* subkey = "untouched";
    EXPECT_EQ(regscript::ParseRootKey(row.name, &subkey), row.root);
    if (row.subkey == nullptr) {
      EXPECT_EQ(subkey, nullptr);
    } else {
      ASSERT_NE(subkey, nullptr);
      EXPECT_STREQ(subkey, row.subkey);
    }
  }
}

// Asked while the program starts, before main: the engine's table of root names must not wait
// for start-up code of its own, which may run after this.
const char* g_start_up_subkey = nullptr;
// A namespace-scope constant with a dynamic initialiser, so this call runs during static
// initialisation, in an order relative to the engine's own file that the language leaves
// unspecified.
const platform::HKEY g_start_up_root =
    regscript::ParseRootKey("HKEY_CURRENT_USER\\Software", &g_start_up_subkey);

TEST(ParseRootKey, AnswersWhileTheProgramStarts) {
  EXPECT_EQ(g_start_up_root, platform::HKEY_CURRENT_USER);
  EXPECT_STREQ(g_start_up_subkey, "Software");
}

// Only a double quote is dropped, one at each end and each end on its own. A leading or trailing
// quote alone still goes, the inner pair of a doubled quote stays, and a lone quote or an empty
// pair leaves the empty string. Single quotes and backquotes stay.
TEST(StripQuotes, DropsOneQuoteAtEachEndIndependently) {
  const std::pair<const char*, const char*> rows[] = {
      {"\"abc\"", "abc"}, {"\"abc", "abc"},   {"abc\"", "abc"}, {"\"\"abc\"\"", "\"abc\""},
      {"\"", ""},         {"\"\"", ""},       {"", ""},         {"'abc'", "'abc'"},
      {"`abc`", "`abc`"}, {"a\"b", "a\"b"},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    char out[regscript::kTextBufferSize];
    ASSERT_TRUE(regscript::StripQuotes(text, out));
    EXPECT_STREQ(out, expected);
  }
}

// The limit applies to the result: 513 characters with quotes strip to 511 and pass, while 512
// unquoted characters fail.
TEST(StripQuotes, LimitIs511CharactersAfterStripping) {
  char out[regscript::kTextBufferSize];
  const std::string fits = "\"" + std::string(511, 'x') + "\"";
  ASSERT_TRUE(regscript::StripQuotes(fits.c_str(), out));
  EXPECT_EQ(std::strlen(out), 511u);
  EXPECT_FALSE(regscript::StripQuotes(std::string(512, 'x').c_str(), out));
}

// Expansion asks the machine for folders and short paths, so these cases run on the MachineTest
// fixture.
class ExpandMacrosTest : public support::MachineTest {};

// A macro is $ followed by one character: 0 and 4 give the context's two paths, 1 and 2 the
// Windows and system folders, and a or A the documents folder, each ending in one backslash. A
// doubled backslash halves to one and a lone one stays, so three give two and four give two.
// Backquotes become double quotes.
TEST_F(ExpandMacrosTest, ScriptCharactersAndMacros) {
  const std::string path0 = support::ScratchDir() + "\\Program Files\\Example\\";
  ASSERT_TRUE(support::MakeFolder(path0));
  // path0 holds a space and ends in a backslash. The second path has no final backslash, so $4
  // adds one: D:\second becomes D:\second\.
  const ScriptContext context{path0.c_str(), "D:\\second"};
  const MacroFolders folders = ExpectedFolders();
  const std::string& windows = folders.windows;
  struct Row {
    const char* text;
    std::string expected;
  } rows[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"$1system", windows + "system"},
      {"$1\\system", windows + "\\system"},
      {"$0dict\\\\main.dct", path0 + "dict\\main.dct"},
      {"a\\b", "a\\b"},
      {"a\\\\b", "a\\b"},
      {"a\\\\\\b", "a\\\\b"},
      {"a\\\\\\\\b", "a\\\\b"},
      {"`$0x.exe`", "\"" + path0 + "x.exe\""},
      {"$4", "D:\\second\\"},
      {"$a", folders.documents},
      {"$A", folders.documents},
      {"\\$1", "\\" + windows},
      // A single backslash before a macro does not pair with one after it.
      {"x\\$1\\y", "x\\" + windows + "\\y"},
      {"\\$1\\\\y", "\\" + windows + "\\y"},
      {"$1$2", windows + folders.system},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    char out[regscript::kTextBufferSize];
    ASSERT_TRUE(regscript::ExpandMacros(row.text, &context, out));
    EXPECT_EQ(std::string(out), row.expected);
  }
}

// The context value is inserted as it is: its doubled backslash stays doubled, its backquote
// stays, and its $1 is not expanded again. Only the missing final backslash is added.
TEST_F(ExpandMacrosTest, MacroValueIsCopiedUnchanged) {
  // Backslashes, backquotes and "$" inside a value pass through as they are.
  const ScriptContext context{"C:\\a\\\\b`$1", nullptr};
  char out[regscript::kTextBufferSize];
  ASSERT_TRUE(regscript::ExpandMacros("$0", &context, out));
  EXPECT_STREQ(out, "C:\\a\\\\b`$1\\");
}

TEST_F(ExpandMacrosTest, FailingMacros) {
  const ScriptContext context{"C:\\x\\", nullptr};
  // Each text fails: $ at the end, $* with no digit after it, $$, the unknown letter G, $4 while
  // the second path is null, and a space or @ after the $.
  const char* rows[] = {"$", "$*", "$$", "$G", "cost 5$", "a$*", "$4", "$ ", "$@"};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    char out[regscript::kTextBufferSize];
    EXPECT_FALSE(regscript::ExpandMacros(text, &context, out));
  }
  char out[regscript::kTextBufferSize];
  // Without a context only a macro fails; plain text still expands.
  EXPECT_FALSE(regscript::ExpandMacros("$0", nullptr, out)) << "no context at all";
  EXPECT_TRUE(regscript::ExpandMacros("no macro", nullptr, out));
}

// $*0 gives the short form of the existing folder and keeps the final backslash, so the expected
// value is asked for the folder plus a backslash. The second path does not exist and has no short
// form, so $*4 fails.
TEST_F(ExpandMacrosTest, ShortFormOfExistingAndMissingPaths) {
  const std::string folder = support::ScratchDir() + "\\Long Folder Name";
  ASSERT_TRUE(support::MakeFolder(folder));
  char expected[regscript::kPathBufferSize];
  const platform::DWORD length =
      platform::GetShortPathName((folder + "\\").c_str(), expected, sizeof expected);
  ASSERT_GT(length, 0u);

  const ScriptContext context{folder.c_str(), "C:\\no such folder\\"};
  char out[regscript::kTextBufferSize];
  ASSERT_TRUE(regscript::ExpandMacros("$*0", &context, out));
  EXPECT_EQ(std::string(out), expected) << "the short path keeps the asked backslash";
  EXPECT_EQ(std::string(out).find(' '), std::string::npos);
  EXPECT_FALSE(regscript::ExpandMacros("$*4", &context, out));
}

// A value that already ends in a backslash gets no second one, so both contexts give C:\x\y.
TEST_F(ExpandMacrosTest, ContextWithBackslashGetsNoSecond) {
  const ScriptContext with{"C:\\x\\", nullptr};
  const ScriptContext without{"C:\\x", nullptr};
  char a[regscript::kTextBufferSize];
  char b[regscript::kTextBufferSize];
  ASSERT_TRUE(regscript::ExpandMacros("$0y", &with, a));
  ASSERT_TRUE(regscript::ExpandMacros("$0y", &without, b));
  EXPECT_STREQ(a, "C:\\x\\y");
  EXPECT_STREQ(b, "C:\\x\\y");
}

TEST_F(ExpandMacrosTest, LimitsOfValueAndOutput) {
  char out[regscript::kTextBufferSize];
  // A macro value may be 259 characters with its backslash.
  const std::string value_fits = "C:\\" + std::string(255, 'v') + "\\";  // 259
  const std::string value_too_long = "C:\\" + std::string(256, 'v') + "\\";  // 260
  const std::string value_needs_backslash = "C:\\" + std::string(256, 'v');  // 259 + 1
  ScriptContext context{value_fits.c_str(), nullptr};
  EXPECT_TRUE(regscript::ExpandMacros("$0", &context, out));
  context.path0 = value_too_long.c_str();
  EXPECT_FALSE(regscript::ExpandMacros("$0", &context, out));
  context.path0 = value_needs_backslash.c_str();
  EXPECT_FALSE(regscript::ExpandMacros("$0", &context, out));

  // The expanded text may be 511 characters.
  EXPECT_TRUE(regscript::ExpandMacros(std::string(511, 'x').c_str(), nullptr, out));
  EXPECT_EQ(std::strlen(out), 511u);
  EXPECT_FALSE(regscript::ExpandMacros(std::string(512, 'x').c_str(), nullptr, out));
  context.path0 = value_fits.c_str();
  // $0 gives 259 characters; 252 more make 511 and pass, and 253 make 512 and fail.
  EXPECT_TRUE(regscript::ExpandMacros(("$0" + std::string(511 - 259, 'x')).c_str(), &context, out));
  EXPECT_FALSE(
      regscript::ExpandMacros(("$0" + std::string(512 - 259, 'x')).c_str(), &context, out));
  // Halving counts the output, not the script: 1022 backslashes give 511.
  EXPECT_TRUE(regscript::ExpandMacros(std::string(1022, '\\').c_str(), nullptr, out));
  EXPECT_EQ(std::strlen(out), 511u);
}

// Text containing dword: in lower case anywhere is taken as a DWORD. The number is read as
// hexadecimal after the first colon of the whole text: white space is skipped, a sign and 0x are
// optional, and reading stops at the first character that is not a hex digit, with no digits
// giving 0. A minus negates modulo 2^32, so -1 gives 0xFFFFFFFF, while an overflow gives
// 0xFFFFFFFF whatever the sign. Any other text is a string.
TEST(ConvertValueData, DwordAndStringData) {
  struct Row {
    const char* text;
    platform::DWORD type;
    std::uint32_t number;  // for REG_DWORD
  } rows[] = {
      {"dword:0000000a", platform::REG_DWORD, 10},
      {"dword: 0xA", platform::REG_DWORD, 10},
      {"dword:a", platform::REG_DWORD, 10},
      {"dword:", platform::REG_DWORD, 0},
      {"dword:12zz", platform::REG_DWORD, 0x12},
      {"dword:ffffffff", platform::REG_DWORD, 0xFFFFFFFFu},
      {"dword:123456789", platform::REG_DWORD, 0xFFFFFFFFu},
      {"dword:-1", platform::REG_DWORD, 0xFFFFFFFFu},
      {"dword:-FFFFFFFF", platform::REG_DWORD, 1},
      // An overflow gives the largest number; the minus sign does not turn it round.
      {"dword:-100000000", platform::REG_DWORD, 0xFFFFFFFFu},
      {"dword:+10", platform::REG_DWORD, 0x10},
      {"dword:\t\r\n 0X1f", platform::REG_DWORD, 0x1F},
      {"see dword:10", platform::REG_DWORD, 0x10},
      {"a:5 dword:10", platform::REG_DWORD, 5},   // the number follows the first colon
      {"path:C:\\x dword:10", platform::REG_DWORD, 0xC},
      {"b:7dword:1", platform::REG_DWORD, 0x7D},  // "7d" read up to "w"
      {"dword:0x", platform::REG_DWORD, 0},
      {"DWORD:1", platform::REG_SZ, 0},
      {"text", platform::REG_SZ, 0},
      {"", platform::REG_SZ, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const regscript::ValueData value = regscript::ConvertValueData(row.text);
    // The raw bytes of the value, compared with the little-endian DWORD or with the text.
    const std::string bytes(reinterpret_cast<const char*>(value.bytes), value.size);
    EXPECT_EQ(value.type, row.type);
    if (row.type == platform::REG_DWORD) {
      EXPECT_EQ(bytes, support::Dword(row.number).data);
    } else {
      // String data carries its terminating NUL: text of n characters gives n + 1 bytes, so the
      // empty text gives one byte.
      EXPECT_EQ(bytes, std::string(row.text) + std::string(1, '\0'));
    }
  }
}

}  // namespace
