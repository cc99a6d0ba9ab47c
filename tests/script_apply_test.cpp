// Script application and undo, through the exports, against the registry of each build.
#include <cstring>
#include <string>

#include "module/exports.h"
#include "regscript/regscript.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using support::Dword;
using support::ReadValue;
using support::Sz;

// Subkey of HKEY_CURRENT_USER that most cases write under and read back; it is wrapped in
// std::string wherever a child key is appended.
constexpr char kTestKey[] = "Software\\ArdentixTests";

// The Windows and Fonts folders with their backslashes: on the model the default configured
// paths, under Wine what the system answers for each.
std::string WindowsFolder() {
  // The emulated model answers its fixed default, so nothing is asked; otherwise one backslash is
  // appended to what WindowsDir returns. $1 expands to this folder in the worked example.
  return support::IsEmulated() ? "C:\\WINDOWS\\" : support::WindowsDir() + "\\";
}
// Same choice for the Fonts folder, asked as the CSIDL_FONTS special folder; $9 expands to this
// folder in the worked example.
std::string FontsFolder() {
  return support::IsEmulated() ? "C:\\WINDOWS\\FONTS\\"
                               : support::SpecialFolderPath(platform::CSIDL_FONTS) + "\\";
}

// Fixture for running scripts through the exported DoReg and UndoReg: Script writes a script into
// the scratch folder, and context_ supplies the folder that $0 expands to.
class ScriptTest : public support::MachineTest {
 protected:
  // The text is written as given, so scripts carry their own \r\n line ends. A failed write is
  // only recorded with EXPECT; the path is still returned, and the run that follows then meets a
  // missing file.
  std::string Script(const std::string& name, const std::string& text) {
    const std::string path = support::ScratchDir() + "\\" + name;
    EXPECT_TRUE(support::WriteFile(path, text));
    return path;
  }
  // The value of $0: it ends in a backslash and holds a space in Program Files, so the short-form
  // macro $*0 has a space to remove.
  std::string path0_ = support::ScratchDir() + "\\Program Files\\Example\\";
  // Holds a pointer into path0_, which is why path0_ is declared first: members are initialised in
  // declaration order. The second path is null, so an entry using $4 cannot expand.
  ArdentixScriptContext context_{path0_.c_str(), nullptr};
};

// One script that exercises each entry form: plain and quoted value names, the short form $*0, a
// doubled backslash, the Fonts and Windows folder macros, dword data, the default value @,
// backquotes that turn into quotes, a section naming no root key, and an UNINSTALL section. Seven
// values go to the HKLM key and one each to HKCU and HKCR, nine in all.
constexpr char kWorkedExample[] =
    "[HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example]\r\n"
    "Path=$0\r\n"
    "\"ShortPath\"=$*0\r\n"
    "Dictionary=$0dict\\\\main.dct\r\n"
    "Font=$9example.ttf\r\n"
    "Extra=$1\\example.ini\r\n"
    "Level=dword:0000000a\r\n"
    "@=Example\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Meridane\\Shared]\r\n"
    "ExamplePath=$0\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\Example.Document\\shell\\open\\command]\r\n"
    "@=`$0example.exe` `%1`\r\n"
    "\r\n"
    "[Notes]\r\n"
    "Anything=else\r\n"
    "\r\n"
    "[UNINSTALL]\r\n"
    "HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example=\r\n"
    "HKEY_CLASSES_ROOT\\Example.Document=\r\n"
    "HKEY_CURRENT_USER\\Software\\Meridane\\Shared=ExamplePath\r\n";

TEST_F(ScriptTest, WorkedExampleAppliesNineValuesAndUndoes) {
  // The folder must exist: a missing path has no short form, so $*0 would fail the run.
  ASSERT_TRUE(support::MakeFolder(path0_));
  const std::string script = Script("example.srg", kWorkedExample);
  // A value the script never sets. The UNINSTALL entry for this key names only ExamplePath, so
  // Other must survive the undo.
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\Meridane\\Shared", "Other",
                                Sz("kept")));

  // 1 means success. The third argument is a flag that FlagChangesNothing shows to have no effect.
  ASSERT_EQ(::DoReg(script.c_str(), &context_, 0), 1);

  char short_path[regscript::kPathBufferSize];
  // The expected ShortPath data comes from GetShortPathName for the same folder, ending in its
  // backslash, because short names depend on the file system.
  ASSERT_GT(platform::GetShortPathName(path0_.c_str(), short_path, sizeof short_path), 0u);
  // Expectations follow the expansion rules: the doubled backslash of dict\\main.dct halves to
  // one; Extra keeps two, the folder's own final backslash followed by the script's lone one,
  // which has nothing to pair with; the backquotes around the command and around %1 become double
  // quotes.
  const std::string example = "Software\\Meridane\\Example";
  struct Row {
    platform::HKEY root;
    std::string key;
    const char* name;
    support::StoredValue value;
  } rows[] = {
      {HKEY_LOCAL_MACHINE, example, "Path", Sz(path0_)},
      {HKEY_LOCAL_MACHINE, example, "ShortPath", Sz(short_path)},
      {HKEY_LOCAL_MACHINE, example, "Dictionary", Sz(path0_ + "dict\\main.dct")},
      {HKEY_LOCAL_MACHINE, example, "Font", Sz(FontsFolder() + "example.ttf")},
      {HKEY_LOCAL_MACHINE, example, "Extra", Sz(WindowsFolder() + "\\example.ini")},
      {HKEY_LOCAL_MACHINE, example, "Level", Dword(10)},
      {HKEY_LOCAL_MACHINE, example, "", Sz("Example")},
      {HKEY_CURRENT_USER, "Software\\Meridane\\Shared", "ExamplePath", Sz(path0_)},
      {HKEY_CLASSES_ROOT, "Example.Document\\shell\\open\\command", "",
       Sz("\"" + path0_ + "example.exe\" \"%1\"")},
  };
  for (const Row& row : rows) {
    // SCOPED_TRACE tags any failure with the key and value name of its row.
    SCOPED_TRACE(row.key + " " + row.name);
    EXPECT_EQ(ReadValue(row.root, row.key, row.name), row.value);
  }
  // Notes names no root key, so its entry is written nowhere, and no key of that name appears
  // under HKLM.
  EXPECT_FALSE(support::KeyExists(HKEY_LOCAL_MACHINE, "Notes"));
  // Guards the premise of the ShortPath row: if the short form kept the space, that row would
  // compare the long path with itself and test nothing.
  EXPECT_EQ(std::string(short_path).find(' '), std::string::npos);

  // Undo reads only the UNINSTALL section. An entry with empty data deletes the whole key tree,
  // and one with data deletes only the value of that name.
  ASSERT_EQ(::UndoReg(script.c_str(), &context_, 0), 1);
  EXPECT_FALSE(support::KeyExists(HKEY_LOCAL_MACHINE, example));
  // The parent that DoReg created along the way is kept: undo deletes only the key it names.
  EXPECT_TRUE(support::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Meridane"));
  EXPECT_FALSE(support::KeyExists(HKEY_CLASSES_ROOT, "Example.Document"));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, "Software\\Meridane\\Shared", "ExamplePath"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Meridane\\Shared", "Other"), Sz("kept"));
}

// A script that cannot be read, whether it is missing or is a folder, counts as an empty one: both
// calls report success and change nothing.
TEST_F(ScriptTest, ScriptThatDoesNotExistChangesNothing) {
  const std::string missing = support::ScratchDir() + "\\missing.srg";
  EXPECT_EQ(::DoReg(missing.c_str(), &context_, 0), 1);
  EXPECT_EQ(::UndoReg(missing.c_str(), &context_, 0), 1);
  // A folder in place of the script reads as no file.
  EXPECT_EQ(::DoReg(support::ScratchDir().c_str(), &context_, 0), 1);
  EXPECT_EQ(::UndoReg(support::ScratchDir().c_str(), &context_, 0), 1);
}

// Entries are applied only in sections whose name starts with a full root key name. The HKLM
// abbreviation, UNINSTALL, Other and the section whose name holds the unknown macro $G are all
// skipped, so their failing $G and lone $ never fail the run.
TEST_F(ScriptTest, SectionsThatAreNotRegistrySectionsArePassedOver) {
  const std::string script = Script("passed.srg",
                                    "[HKLM\\Software\\ArdentixTests]\r\nA=$G\r\n"
                                    "[UNINSTALL]\r\nHKEY_CURRENT_USER\\Software\\ArdentixTests=$G\r\n"
                                    "[Other]\r\nB=$\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Empty$G]\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nC=1\r\n");
  EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "C"), Sz("1"));
  // The section whose name holds $G has no entries, and no Empty key is left behind.
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Empty"));
}

// DoReg stops at the first entry it cannot apply and returns 0 without rolling back. First,
// written before the failing $G, stays; Third and the whole Later section are never reached.
TEST_F(ScriptTest, FirstFailingEntryEndsTheRunAndKeepsEarlierValues) {
  const std::string script = Script("fails.srg",
                                    "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\n"
                                    "First=1\r\nSecond=$G\r\nThird=3\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Later]\r\n"
                                    "Fourth=4\r\n");
  EXPECT_EQ(::DoReg(script.c_str(), &context_, 1), 0);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "First"), Sz("1"));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kTestKey, "Third"));
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Later"));
}

// Zero, one, a negative number and the largest int all give the same results. Each pass undoes
// what it applied, so every pass starts with A absent.
TEST_F(ScriptTest, FlagChangesNothing) {
  const std::string script = Script("flag.srg",
                                    "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nA=dword:7\r\n"
                                    "[UNINSTALL]\r\nHKEY_CURRENT_USER\\Software\\ArdentixTests=A\r\n");
  for (int flag : {0, 1, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(::DoReg(script.c_str(), &context_, flag), 1);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "A"), Dword(7));
    EXPECT_EQ(::UndoReg(script.c_str(), &context_, flag), 1);
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kTestKey, "A"));
  }
}

TEST_F(ScriptTest, ValueNamesAndDataForms) {
  const std::string script = Script(
      "forms.srg",
      "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\n"
      "\"\"=dword:5\r\n"            // empty name: the default value, through RegSetValueEx
      "Empty=\r\n"                  // an empty string, one byte
      "Quoted=\"`a`\"\r\n"          // the reader strips the quotes, backquotes become quotes
      "\"`Q`\"=x\r\n"               // quotes made from backquotes survive stripping
      "Num=see dword:10\r\n"
      "Caps=DWORD:1\r\n"
      "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\At]\r\n"
      "@=dword:1\r\n"               // the default value "@" is always a string
      "\"@\"=quoted at\r\n");
  ASSERT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, ""), Dword(5));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "Empty"), Sz(""));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "Quoted"), Sz("\"a\""));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "\"Q\""), Sz("x"));
  // The data need not start with dword:. The number is read after the first colon, as the
  // ConvertValueData rows show.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "Num"), Dword(0x10));
  // The dword: prefix is matched in lower case only, so DWORD:1 is stored as text.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "Caps"), Sz("DWORD:1"));
  // "@" written twice: the second, quoted "@" also names the default value.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\At", ""), Sz("quoted at"));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\At", "@"));
}

// Builds a tree two and three levels deep under T, so deleting T means removing leaves before
// their parents. V gets both a value literally named @ and a default value.
TEST_F(ScriptTest, UndoDeletesTreeLeavesFirstAndSingleValues) {
  const std::string base = kTestKey;
  for (const char* key : {"\\T\\a\\x", "\\T\\a\\y", "\\T\\b", "\\T\\b\\c\\d"}) {
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, base + key, "v", Sz("1")));
  }
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, base + "\\V", "@", Sz("at")));
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, base + "\\V", "", Sz("default")));
  // The Missing entries and nosuchvalue name nothing that exists, and they must not fail the undo.
  const std::string script = Script("undo.srg",
                                    "[UNINSTALL]\r\n"
                                    "HKEY_CURRENT_USER\\Software\\ArdentixTests\\T=\r\n"
                                    "HKEY_CURRENT_USER\\Software\\ArdentixTests\\V=@\r\n"
                                    "HKEY_CURRENT_USER\\Software\\ArdentixTests\\Missing=\r\n"
                                    "HKEY_CURRENT_USER\\Software\\ArdentixTests\\Missing=v\r\n"
                                    "HKEY_CURRENT_USER\\Software\\ArdentixTests\\V=nosuchvalue\r\n");
  ASSERT_EQ(::UndoReg(script.c_str(), &context_, 0), 1);
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, base + "\\T"));
  // In an UNINSTALL entry, @ names the value literally called @, so the default value is left
  // alone.
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, base + "\\V", "@"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, base + "\\V", ""), Sz("default"));
}

// Each row puts one bad entry between a deletion of A and a deletion of B. Undo stops at the bad
// entry and returns 0, keeping the earlier deletion of A and never reaching B.
TEST_F(ScriptTest, UndoFailsOnEntriesItCannotCarryOut) {
  // A is deleted in the first pass and never recreated. Later passes delete an A that is already
  // missing, which succeeds as the Missing entries show.
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\A", "v", Sz("1")));
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\B", "v", Sz("1")));
  struct Row {
    const char* name;
    const char* entry;
  } rows[] = {
      {"no root key", "HKLM\\Software\\ArdentixTests\\B="},
      {"key path that cannot expand", "HKEY_CURRENT_USER\\Software\\$G="},
      {"value name that cannot expand", "HKEY_CURRENT_USER\\Software\\ArdentixTests\\B=$"},
      {"root key itself", "HKEY_CURRENT_USER\\="},
      {"root key without backslash", "HKEY_CURRENT_USER="},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every pass writes to the same file name, replacing the script of the pass before.
    const std::string script =
        Script("undo-fail.srg", std::string("[UNINSTALL]\r\n"
                                            "HKEY_CURRENT_USER\\Software\\ArdentixTests\\A=\r\n") +
                                    row.entry + "\r\n"
                                    "HKEY_CURRENT_USER\\Software\\ArdentixTests\\B=\r\n");
    EXPECT_EQ(::UndoReg(script.c_str(), &context_, 0), 0);
    EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, std::string(kTestKey) + "\\A"));
    EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, std::string(kTestKey) + "\\B"));
  }
  // The entries that name the root key itself, with or without a backslash, failed without
  // deleting anything under HKEY_CURRENT_USER.
  EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, "Software"));
}

// Quotes are stripped after expansion. The backquotes around the key path become double quotes and
// are then dropped, and so are the real quotes around the value name v.
TEST_F(ScriptTest, UndoStripsQuotesAfterExpanding) {
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Q", "v", Sz("1")));
  const std::string script =
      Script("undo-quotes.srg",
             "[UNINSTALL]\r\nHKEY_CURRENT_USER\\`Software\\ArdentixTests\\Q`=\"v\"\r\n");
  ASSERT_EQ(::UndoReg(script.c_str(), &context_, 0), 1);
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Q", "v"));
}

// The limit is 511 characters, both for data counted after quote stripping and for names. In the
// third row the raw data is 512 characters: x, a quote, 509 d and a quote. Only the closing quote
// is stripped, because the text starts with x, which leaves 511.
TEST_F(ScriptTest, TextLimitsFailTheEntry) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\n";
  struct Row {
    const char* name;
    std::string entry;
    int result;
  } rows[] = {
      {"data of 511", "A=" + std::string(511, 'd'), 1},
      {"data of 512", "A=" + std::string(512, 'd'), 0},
      {"data of 511 after stripping", "A=x\"" + std::string(509, 'd') + "\"", 1},
      {"data read cut at 1023 and stripped", "A=\"" + std::string(1100, 'd'), 0},
      {"name of 511", std::string(511, 'n') + "=1", 1},
      {"name of 512", std::string(512, 'n') + "=1", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string script = Script("limits.srg", key + row.entry + "\r\n");
    // A failing row returns 0 and leaves A as it was before.
    EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), row.result);
  }
  // The last row that wrote A successfully is the third, so its stripped 511-character data
  // remains. The failing row after it left A unchanged, and the name rows write other values.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "A"), Sz("x\"" + std::string(509, 'd')));
}

// RegisterFolvan runs the FOLVAN.SRG script in the given folder with that folder as $0, and
// UnregisterFolvan undoes it. With or without a final backslash on the folder, $0 ends in exactly
// one.
TEST_F(ScriptTest, RegisterRunsFolvanScriptWithFolderAsPath0) {
  const std::string folder = support::ScratchDir() + "\\Karvo";
  ASSERT_TRUE(support::MakeFolder(folder));
  ASSERT_TRUE(support::WriteFile(folder + "\\FOLVAN.SRG",
                                 "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nHome=$0\r\n"
                                 "[UNINSTALL]\r\nHKEY_CURRENT_USER\\Software\\ArdentixTests=Home\r\n"));
  for (const std::string& given : {folder, folder + "\\"}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(::RegisterFolvan(given.c_str()), 1);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "Home"), Sz(folder + "\\"));
    ASSERT_EQ(::UnregisterFolvan(given.c_str()), 1);
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kTestKey, "Home"));
  }
  // An empty folder name, or none at all, fails with 0; it does not count as a missing script.
  EXPECT_EQ(::RegisterFolvan(""), 0);
  EXPECT_EQ(::UnregisterFolvan(""), 0);
  EXPECT_EQ(::RegisterFolvan(nullptr), 0);
}

// No second path is given here, so an entry using $4 cannot expand, and the call returns 0.
TEST_F(ScriptTest, RegisterFailsOnPath4AndOnTooLongFolders) {
  const std::string folder = support::ScratchDir() + "\\P4";
  ASSERT_TRUE(support::MakeFolder(folder));
  ASSERT_TRUE(support::WriteFile(folder + "\\FOLVAN.SRG",
                                 "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nX=$4\r\n"));
  EXPECT_EQ(::RegisterFolvan(folder.c_str()), 0);
  // The folder with its backslash may be 249 characters: "FOLVAN.SRG" and the NUL must fit.
  const std::string fits = "C:\\" + std::string(245, 'f');   // 248 + backslash = 249
  // One character more than fits: 250 + 10 + NUL makes 261, against the 260 of the fitting case,
  // so both calls refuse it.
  const std::string too_long = "C:\\" + std::string(246, 'f');
  EXPECT_EQ(::RegisterFolvan(fits.c_str()), 1) << "a missing script is no failure";
  EXPECT_EQ(::RegisterFolvan(too_long.c_str()), 0);
  EXPECT_EQ(::UnregisterFolvan(too_long.c_str()), 0);
}

// Each input must give a fixed result without crashing. Undo must succeed because no input has an
// UNINSTALL section, and no registry key handle may stay open, however the run ended.
TEST_F(ScriptTest, MalformedScriptsGiveADefinedResult) {
  // A fixed pseudo-random sequence, so a failure can be replayed.
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 65536; ++i) {
    // A linear congruential step from a fixed seed. Bits 16 to 23 of each state give one byte, so
    // the 65536 bytes are the same on every run.
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>((state >> 16) & 0xFF);
  }
  std::string many_sections;
  // Section names of 16 to 19 characters ("Section number 0" up to "Section number 3999"),
  // together longer than the block that holds the section list. They are followed by one registry
  // section that a cut list would lose.
  for (int i = 0; i < 4000; ++i) many_sections += "[Section number " + std::to_string(i) + "]\r\n";
  many_sections += "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nLast=1\r\n";
  // None of these has an "UNINSTALL" section: undoing them does nothing, and succeeds.
  struct Row {
    const char* name;
    std::string text;
    int applied;
  } rows[] = {
      {"empty file", "", 1},
      // Its few section names start with no root key name: every entry is passed over.
      {"random bytes", noise, 1},
      // Not every noise entry of a registry section can be applied: the run stops at the first.
      {"random bytes after a registry section",
       "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Noise]\r\n" + noise, 0},
      {"overlong line without an end", "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nA=" +
                                           std::string(100000, 'a'), 0},
      // A list that does not fit its block is refused: its cut end would drop the sections
      // after it (here the registry section) while the run reported success.
      {"overlong section name", "[" + std::string(70000, 's') + "]\r\nA=1", 0},
      {"section list longer than its block", many_sections, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string script = Script("malformed.srg", row.text);
    EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), row.applied);
    EXPECT_EQ(::UndoReg(script.c_str(), &context_, 0), 1);
    // Checked after every row, so a handle left open by any failing path is reported with its
    // row's name.
    EXPECT_EQ(support::OpenKeyHandles(), 0);
  }
}

}  // namespace
