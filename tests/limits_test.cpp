// Limits at their edge and one past it, through the exports and the subsystems' own functions:
// what fits is used whole, what does not fit is refused (or cut where the reader cuts it) and
// nothing is written past a buffer. Limits that other suites already drive are not repeated
// here. Cases that need folders or names a real system cannot have run over the model only.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fonts/fonts.h"
#include "module/exports.h"
#include "office/office.h"
#include "regscript/regscript.h"
#include "support/poison.h"
#include "support/registry_helpers.h"
#include "support/support.h"

#ifndef _WIN32
#include "platform/emulated/machine.h"
#endif

namespace {

using platform::HKEY_CURRENT_USER;
using support::KeyExists;
using support::ReadValue;
using support::Sz;

constexpr char kTestKey[] = "Software\\ArdentixTests";

// `path` made exactly `length` characters long by folders (or subkeys) of at most 200
// characters below it.
std::string PathOfLength(std::string path, std::size_t length, char fill = 'd') {
  while (path.size() < length) {
    const std::size_t left = length - path.size() - 1;  // after the backslash
    std::size_t name = left < 200 ? left : 200;
    if (left - name == 1) --name;  // never leave room for a backslash alone
    path += "\\" + std::string(name, fill);
  }
  EXPECT_EQ(path.size(), length);
  return path;
}

// Distinct names (never a root key name), each followed by its NUL in a list, that fill
// `bytes` bytes of it; none is longer than `longest`.
std::vector<std::string> NamesFilling(std::size_t bytes, std::size_t longest) {
  std::vector<std::string> names;
  while (bytes > 0) {
    std::string name = "Filler" + std::to_string(names.size()) + "-";
    std::size_t length = bytes - 1 <= longest ? bytes - 1 : longest;
    if (bytes - (length + 1) == 1) --length;  // the rest must hold a name and its NUL
    name.resize(length, 'f');
    bytes -= length + 1;
    names.push_back(name);
  }
  return names;
}

class LimitsTest : public support::MachineTest {
 protected:
  std::string Script(const std::string& text, support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    const std::string path = support::ScratchDir() + "\\limits.srg";
    EXPECT_TRUE(support::WriteFile(path, text));
    return path;
  }
};

// ---------------------------------------------------------------------------------------------
// Registry scripts.

// The subkey path of a section name and of an "UNINSTALL" entry name is expanded into 512 bytes.
TEST_F(LimitsTest, KeyPathOfSectionAndUninstallEntryIs511Characters) {
  // Measured under Wine: an ANSI registry call takes a key path of at most 260 characters
  // (longer ones fail with 234), so the engine's limit lies beyond what the system accepts.
  EMULATION_ONLY("the system refuses key paths past 260 characters");
  for (const std::size_t length : {std::size_t{511}, std::size_t{512}}) {
    SCOPED_TRACE(length);
    support::FreshMachine();
    const std::string subkey = PathOfLength(kTestKey, length);
    const bool fits = length == 511;
    const std::string key = "HKEY_CURRENT_USER\\" + subkey;
    EXPECT_EQ(::DoReg(Script("[" + key + "]\r\nV=1\r\n").c_str(), nullptr, 0), fits ? 1 : 0);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, subkey, "V").has_value(), fits);

    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, subkey, "W", Sz("w")));
    EXPECT_EQ(::UndoReg(Script("[UNINSTALL]\r\n" + key + "=\r\n").c_str(), nullptr, 0),
              fits ? 1 : 0);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, subkey), !fits);
  }
}

// An "UNINSTALL" text is read into 512 bytes: 511 characters name a value whole; a longer text
// is cut to its first 511 by the reader, and that names the value deleted.
TEST_F(LimitsTest, UninstallTextIsReadTo511Characters) {
  const std::string name511(511, 'v');
  const std::string name512(512, 'v');
  const std::string script = "[UNINSTALL]\r\nHKEY_CURRENT_USER\\" + std::string(kTestKey) + "=";
  for (const std::string* text : {&name511, &name512}) {
    SCOPED_TRACE(text->size());
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kTestKey, name511, Sz("511")));
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kTestKey, name512, Sz("512")));
    EXPECT_EQ(::UndoReg(Script(script + *text + "\r\n").c_str(), nullptr, 0), 1);
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kTestKey, name511).has_value());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, name512), Sz("512"));
  }
}

// The section names, and the entry names of one section, are read into 32,768 bytes. A list the
// reader cut comes back at 32,766 characters, and so does one that just fits, so the names with
// their NULs may take 32,765 bytes; from 32,766 on the run fails before the cut name is used.
TEST_F(LimitsTest, NameListsHold32765BytesOfNames) {
  const std::string last_section = "HKEY_CURRENT_USER\\" + std::string(kTestKey) + "\\Last";
  for (const std::size_t bytes : {std::size_t{32765}, std::size_t{32766}}) {
    SCOPED_TRACE(bytes);
    const bool fits = bytes == 32765;

    support::FreshMachine();
    std::string sections;
    for (const std::string& name : NamesFilling(bytes - last_section.size() - 1, 1000)) {
      sections += "[" + name + "]\r\n";
    }
    sections += "[" + last_section + "]\r\nLastValue=1\r\n";
    EXPECT_EQ(::DoReg(Script(sections).c_str(), nullptr, 0), fits ? 1 : 0);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Last", "LastValue"),
              fits ? std::optional(Sz("1")) : std::nullopt);

    // Entry names are value names here, so each stays within 511 characters.
    support::FreshMachine();
    const std::string last_entry = "LastEntry";
    std::string entries = "[HKEY_CURRENT_USER\\" + std::string(kTestKey) + "]\r\n";
    for (const std::string& name : NamesFilling(bytes - last_entry.size() - 1, 500)) {
      entries += name + "=x\r\n";
    }
    entries += last_entry + "=1\r\n";
    EXPECT_EQ(::DoReg(Script(entries).c_str(), nullptr, 0), fits ? 1 : 0);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, last_entry),
              fits ? std::optional(Sz("1")) : std::nullopt);
    // A cut list is refused: nothing is written under the cut spelling of its last name.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, last_entry.substr(0, 8)), std::nullopt);
  }
}

// UndoReg refuses an "UNINSTALL" list the reader cut, before it deletes anything: the cut last
// name could name a key far above the one the script meant. Here it is cut to
// HKEY_CURRENT_USER\Software, which would take every program's settings with it.
TEST_F(LimitsTest, UndoRegRefusesACutUninstallListBeforeDeletingAnything) {
  const std::string cut_to = "HKEY_CURRENT_USER\\Software";
  const std::string last = cut_to + "\\ArdentixTests\\Gone";
  const std::string kept = std::string(kTestKey) + "\\Kept";
  // Filler entries of at most 200 characters, each deleting a value that is not there (which
  // succeeds), whose names with their NULs take `bytes` bytes.
  const auto fillers = [](std::size_t bytes) {
    std::string entries;
    for (int i = 0; bytes > 0; ++i) {
      const std::size_t length = bytes > 400 ? 200 : bytes <= 201 ? bytes - 1 : bytes / 2;
      std::string name = "HKEY_CURRENT_USER\\" + std::string(kTestKey) + "\\Filler" +
                         std::to_string(i) + "-";
      name.resize(length, 'f');
      entries += name + "=x\r\n";
      bytes -= length + 1;
    }
    return entries;
  };
  const struct {
    const char* name;
    std::size_t filler_bytes;  // the entry names before the last one, with their NULs
    int result;
  } rows[] = {
      // The whole list takes 32,765 bytes: read whole, the last entry deletes its key.
      {"fits", 32765 - last.size() - 1, 1},
      // The reader keeps 32,766 characters: the last name is cut to its first 26.
      {"cut", 32766 - cut_to.size(), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kept, "V", Sz("kept")));
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Gone", "V",
                                  Sz("gone")));
    const std::string script = "[UNINSTALL]\r\n" + fillers(row.filler_bytes) + last + "=\r\n";
    EXPECT_EQ(::UndoReg(Script(script).c_str(), nullptr, 0), row.result);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kept, "V"), Sz("kept"));
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, std::string(kTestKey) + "\\Gone"), row.result == 0);
  }
}

// A cut entry list stops DoReg only where it matters: a section that names no root key is passed
// over whatever its length, while "UNINSTALL" (which UndoReg would read cut) is still refused.
TEST_F(LimitsTest, CutEntryListStopsDoRegOnlyInRegistryAndUninstallSections) {
  struct Row {
    const char* section;
    int result;
  } rows[] = {
      {"Notes", 1},
      {"uninstall", 0},
      {"HKEY_CURRENT_USER\\Software\\ArdentixTests\\Cut", 0},
  };
  const std::string after = "[HKEY_CURRENT_USER\\" + std::string(kTestKey) + "]\r\nAfter=1\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.section);
    support::FreshMachine();
    std::string script = "[" + std::string(row.section) + "]\r\n";
    for (const std::string& name : NamesFilling(32766, 500)) script += name + "=x\r\n";
    EXPECT_EQ(::DoReg(Script(script + after).c_str(), nullptr, 0), row.result);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "After"),
              row.result == 1 ? std::optional(Sz("1")) : std::nullopt);
  }
}

// ---------------------------------------------------------------------------------------------
// Font lists.

// A section's key names are read into 32,768 bytes. A list that comes back at 32,766 characters
// (the size less two) cannot be told from one the reader cut, so the names may take 32,765 bytes
// with their NULs; from 32,766 on the section is refused before any entry is handled.
TEST_F(LimitsTest, FontListKeyNamesHold32765Bytes) {
  const std::string first = "Ardentix Limit Sub";
  const std::string list_path = support::ScratchDir() + "\\limits.inf";
  for (const std::size_t bytes : {std::size_t{32765}, std::size_t{32766}}) {
    SCOPED_TRACE(bytes);
    // The first entry is written when the list is taken; the next, with an empty value, stops
    // the call there.
    std::string list = "[FontSubstitutes]\r\n" + first + "=Arial\r\n";
    for (const std::string& name : NamesFilling(bytes - first.size() - 1, 1000)) {
      list += name + "=\r\n";
    }
    ASSERT_TRUE(support::WriteFile(list_path, list));
    EXPECT_EQ(::Internal007(list_path.c_str(), 1), 0);
    char value[16];
    std::memset(value, support::kPoison, sizeof value);
    platform::GetPrivateProfileString("FontSubstitutes", first.c_str(), "", value, sizeof value,
                                      "win.ini");
    EXPECT_STREQ(value, bytes == 32765 ? "Arial" : "");
    platform::WriteProfileString("FontSubstitutes", first.c_str(), nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Office files tested through OpenFile, whose record holds a name of 127 characters: a
// template (or the earlier release's) whose path is longer cannot be found or removed.

TEST_F(LimitsTest, TemplatePathsThroughOpenFileHold127Characters) {
  const std::string base = support::ScratchDir() + "\\";
  for (const std::size_t length : {std::size_t{127}, std::size_t{128}}) {
    SCOPED_TRACE(length);
    support::FreshMachine();
    // Startup folder + "\FVN_OF7.DOT" (12 characters) is `length` characters long.
    const std::string startup = base + std::string(length - 12 - base.size(), 's');
    ASSERT_TRUE(support::MakeFolder(startup));
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Word\\7.0\\Options",
                                  "Startup-Path", Sz(startup)));
    ASSERT_TRUE(support::WriteFile(startup + "\\FVN_OF7.DOT", "template"));
    ASSERT_TRUE(support::WriteFile(startup + "\\FVN_WW7.DOT", "older"));
    const bool fits = length == 127;

    EXPECT_EQ(office::WordTemplate(office::kProbe, nullptr),
              fits ? office::kOfficeSuccess : office::kOfficeFileAbsent);
    EXPECT_EQ(office::WordTemplate(office::kRemove, nullptr),
              fits ? office::kOfficeSuccess : office::kOfficeFileAbsent);
    EXPECT_EQ(support::FileExists(startup + "\\FVN_OF7.DOT"), !fits);
    EXPECT_EQ(office::RemoveOlderWordTemplate(), 1);
    EXPECT_EQ(support::FileExists(startup + "\\FVN_WW7.DOT"), !fits);
  }
}

// ---------------------------------------------------------------------------------------------
// Over the model only: folders and names longer than a real system gives, and configured
// system folders.

#ifndef _WIN32

// A fresh model machine whose configuration `edit` changes.
void BootWith(const std::function<void(emu::Config*)>& edit) {
  support::FreshMachine();
  emu::Config config;
  edit(&config);
  std::string error;
  ASSERT_TRUE(emu::Boot(emu::HostRoot(), config, &error)) << error;
  ASSERT_TRUE(emu::CreateFolders(support::ScratchDir()));
}

// A shell folder's path is written into the caller's 260 bytes.
TEST_F(LimitsTest, ShellFolderPathIs259Characters_EmulatedOnly) {
  for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
    SCOPED_TRACE(length);
    const std::string fonts = PathOfLength("C:\\WINDOWS", length);
    BootWith([&](emu::Config* config) { config->shell_folders[platform::CSIDL_FONTS] = fonts; });
    char path[platform::kMaxPath];
    std::memset(path, support::kPoison, sizeof path);
    const int result = ::GetFolder('9', path);
    EXPECT_EQ(result, length == 259 ? 1 : 0);
    if (result == 1) {
      EXPECT_STREQ(path, fonts.c_str());
    } else {
      EXPECT_EQ(support::Show(std::string(path, sizeof path)), std::string(sizeof path, '~'));
    }
  }
}

// The short form of a macro's value, with its backslash, must fit 260 bytes. An 8.3 alias can be
// longer than its long name ("a b" is "AB~1"), so a value that fits can have a short form that
// does not.
TEST_F(LimitsTest, ShortFormIs259CharactersWithItsBackslash_EmulatedOnly) {
  for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
    SCOPED_TRACE(length);
    // 50 folders "a b" give "\AB~1" each; a last folder of 8.3 characters pads the short form
    // ("C:", 250, the last folder and two backslashes) to `length`.
    std::string folder = "C:";
    for (int i = 0; i < 50; ++i) folder += "\\a b";
    folder += "\\" + std::string(length - 254, 'c');
    ASSERT_TRUE(support::MakeFolder(folder));
    const regscript::ScriptContext context{folder.c_str(), nullptr};
    char out[regscript::kTextBufferSize];
    std::memset(out, support::kPoison, sizeof out);
    const bool expanded = regscript::ExpandMacros("$*0", &context, out);
    EXPECT_EQ(expanded, length == 259);
    if (expanded) {
      EXPECT_EQ(std::strlen(out), 259u);
      EXPECT_EQ(std::string(out).substr(0, 8), "C:\\AB~1\\");
    }
  }
}

// A tree deletion reads each subkey's name into 512 bytes: a name of 512 characters cannot be
// had, so its key is not deleted and neither is any key above it.
TEST_F(LimitsTest, SubkeyNamesOfATreeDeletionAre511Characters_EmulatedOnly) {
  for (const std::size_t length : {std::size_t{511}, std::size_t{512}}) {
    SCOPED_TRACE(length);
    support::FreshMachine();
    const std::string tree = std::string(kTestKey) + "\\Tree";
    const std::string leaf = tree + "\\" + std::string(length, 'n');
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, leaf, "v", Sz("1")));
    EXPECT_EQ(regscript::DeleteKeyTree(HKEY_CURRENT_USER, tree.c_str()), length == 511 ? 1 : 0);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, tree), length == 512);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, leaf), length == 512);
  }
}

// Word's template is copied from the source folder + "\FVN_OF7.DOT", built in 1,024 bytes; the
// support library from and to a folder + "\FVN_OF7.DLL", also in 1,024 bytes. So each folder may
// have 1,011 characters.
TEST_F(LimitsTest, OfficeSourceAndSystemFoldersAre1011Characters_EmulatedOnly) {
  for (const std::size_t length : {std::size_t{1011}, std::size_t{1012}}) {
    SCOPED_TRACE(length);
    const bool fits = length == 1011;
    const std::string system = PathOfLength("C:\\SYS", length);
    BootWith([&](emu::Config* config) { config->system_dir = system; });
    const std::string startup = "C:\\WORD\\STARTUP";
    ASSERT_TRUE(support::MakeFolder(startup));
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Word\\7.0\\Options",
                                  "Startup-Path", Sz(startup)));
    const std::string source = PathOfLength("C:\\SRC", length);
    ASSERT_TRUE(support::MakeFolder(source));
    ASSERT_TRUE(support::WriteFile(source + "\\FVN_OF7.DOT", "template"));
    ASSERT_TRUE(support::WriteFile(source + "\\FVN_OF7.DLL", "library"));

    EXPECT_EQ(office::WordTemplate(office::kInstall, source.c_str()),
              fits ? office::kOfficeSuccess : office::kOfficeCopyFailed);
    EXPECT_EQ(support::ReadFile(startup + "\\FVN_OF7.DOT"),
              fits ? std::optional<std::string>("template") : std::nullopt);
    // The system folder's path is built whole, or the library is not looked for at all.
    EXPECT_EQ(office::SupportLibrary(office::kProbe, nullptr),
              fits ? office::kOfficeFileAbsent : office::kOfficeOtherFailure);
    EXPECT_EQ(office::SupportLibrary(office::kInstall, source.c_str()),
              fits ? office::kOfficeSuccess : office::kOfficeOtherFailure);
    EXPECT_EQ(support::FileExists(system + "\\FVN_OF7.DLL"), fits);
  }
  // A source folder past the limit under a system folder that fits: the copy fails with 4.
  BootWith([](emu::Config*) {});
  const std::string source = PathOfLength("C:\\SRC", 1012);
  EXPECT_EQ(office::SupportLibrary(office::kInstall, source.c_str()), office::kOfficeCopyFailed);
}

// The default source folder comes from the host executable's name, read into 1,024 bytes; a
// name cut to the buffer gives no default, and the template then cannot be copied.
TEST_F(LimitsTest, HostExecutableNameIs1023Characters_EmulatedOnly) {
  for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}}) {
    SCOPED_TRACE(length);
    const std::string folder = "C:\\SETUP";
    BootWith([&](emu::Config* config) {
      config->module_file_name = folder + "\\" + std::string(length - folder.size() - 1, 'x');
    });
    const std::string startup = "C:\\WORD\\STARTUP";
    ASSERT_TRUE(support::MakeFolder(startup));
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Word\\7.0\\Options",
                                  "Startup-Path", Sz(startup)));
    ASSERT_TRUE(support::MakeFolder(folder));
    ASSERT_TRUE(support::WriteFile(folder + "\\FVN_OF7.DOT", "template"));
    ASSERT_TRUE(support::WriteFile(folder + "\\FVN_OF7.DLL", "library"));
    EXPECT_EQ(office::InstallIntegration(office::kWinWord7, nullptr),
              length == 1023 ? office::kOfficeSuccess : office::kOfficeCopyFailed);
    EXPECT_EQ(support::FileExists(startup + "\\FVN_OF7.DOT"), length == 1023);
  }
}

// "folvan.ini" (or "folvanhr.ini") in the Windows folder is named in 260 bytes; a record that
// cannot be named is not read, and the answer is "C:\".
TEST_F(LimitsTest, InstalledRecordPathIs259Characters_EmulatedOnly) {
  const struct {
    std::size_t windows_dir;
    const char* record;
    const char* folder;
  } rows[] = {
      {248, "folvan.ini", "C:\\Karvo\\"},    // 248 + "\folvan.ini" = 259
      {249, "folvan.ini", "C:\\"},
      {246, "folvanhr.ini", "C:\\Karvo\\"},  // 246 + "\folvanhr.ini" = 259
      {247, "folvanhr.ini", "C:\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.windows_dir) + " " + row.record);
    const std::string windows = PathOfLength("C:\\WIN", row.windows_dir);
    BootWith([&](emu::Config* config) { config->windows_dir = windows; });
    ASSERT_TRUE(support::WriteFile(windows + "\\" + row.record,
                                   "[Application]\r\nEnglish-Russian=C:\\Karvo\\er.exe\r\n"));
    char folder[platform::kMaxPath];
    std::memset(folder, support::kPoison, sizeof folder);
    EXPECT_EQ(::Internal015(folder), 1);
    EXPECT_STREQ(folder, row.folder);
  }
}

// The Fonts folder (the Windows folder, "\FONTS\") is built in 256 bytes, so the Windows folder
// may have 248 characters; the font's path (the Fonts folder and the file name) must still fit
// 260 bytes. The Windows folder is asked for with a size of 255, a limit that the Fonts folder's
// own keeps from being reached.
TEST_F(LimitsTest, FontsFolderIs255Characters_EmulatedOnly) {
  for (const std::size_t length : {std::size_t{248}, std::size_t{249}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string windows = PathOfLength("C:\\WIN", length);
    BootWith([&](emu::Config* config) { config->windows_dir = windows; });
    ASSERT_TRUE(support::MakeFolder(windows + "\\FONTS"));
    // A file name of 4 characters: 255 + 4 = 259.
    ASSERT_TRUE(support::PutFontFile(windows + "\\FONTS\\a.tt"));
    const std::string list = support::ScratchDir() + "\\fonts.inf";
    ASSERT_TRUE(support::WriteFile(list, "[Fonts]\r\na.tt=Limit Font\r\n"));
    EXPECT_EQ(::Internal007(list.c_str(), 0), length == 248 ? 1 : 0);
    EXPECT_EQ(emu::LoadedFonts().size(), length == 248 ? 1u : 0u);
  }
}

#else
EMULATION_ONLY_BLOCK(LimitsPastARealSystem,
                     "folders and names longer than a real system gives, and configured "
                     "system folders")
#endif

}  // namespace
