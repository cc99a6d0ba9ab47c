// The Office 95 integration: Word's template, Excel's add-in value, the support library and the
// installer, against the registry, files, folders and windows of each build.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module/exports.h"
#include "office/office.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

using platform::HKEY_CURRENT_USER;
using support::ReadValue;
using support::StoredValue;
using support::Sz;

// Word's options key. Its Startup-Path value names the folder the template is copied into.
// IsOfficeAppInstalled reports Word only when this key exists; kWord7 alone is not enough.
constexpr char kWordOptions[] = "Software\\Microsoft\\Word\\7.0\\Options";
// Word's version key on its own; AppsInstalledAndRunning makes only this key to show that it does
// not count as Word being installed.
constexpr char kWord7[] = "Software\\Microsoft\\Word\\7.0";
// Excel's version key; creating it alone is enough for IsOfficeAppInstalled to report Excel.
constexpr char kExcel7[] = "Software\\Microsoft\\Excel\\7.0";
// The key whose OPEN, OPEN1, OPEN2 ... values list Excel's add-ins; every search, registration and
// removal test reads and writes values here.
constexpr char kExcelKey[] = "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
// Key holding the FirstCall value that Marker() reads.
constexpr char kMarkerKey[] = "Software\\Meridane\\Karvo 98\\Office95";

// Each source file gets distinct contents, so a ReadFile comparison shows which copy ended up at
// the destination: the fresh one or one put there earlier.
constexpr char kTemplateBytes[] = "template of this release";
constexpr char kAddInBytes[] = "add-in of this release";
constexpr char kLibraryBytes[] = "support library";

// Index 0 maps to the bare "OPEN" and any other index is appended, so 5 gives "OPEN5"; no name
// "OPEN0" is ever produced.
std::string OpenName(int index) { return index == 0 ? "OPEN" : "OPEN" + std::to_string(index); }

// "C:\TRANS" -> the value text that registers the add-in in that folder.
std::string AddInText(const std::string& folder) {
  // Quotes are part of the value text, so "C:\TRANS" gives 22 characters: the quote, the 8 of the
  // folder, a backslash, the 11 of the file name and the closing quote.
  return "\"" + folder + "\\FVN_OF7.XLA\"";
}

// Binary value holding the text bytes with no terminating NUL; rows use it to check that readers
// rely on neither the REG_SZ type nor a NUL.
StoredValue Binary(const std::string& bytes) { return {platform::REG_BINARY, bytes}; }

// `path` made exactly `length` characters long by folders of at most 250 characters below it.
std::string PathOfLength(std::string path, std::size_t length) {
  while (length - path.size() > 251) path += "\\" + std::string(250, 'd');
  // Each loop pass adds 251 characters (a backslash and 250 'd's) while more than 251 remain, so
  // the last piece is a backslash plus at most 250 'e's. For example, a 20-character start and a
  // length of 1,011 grows to 271, 522 and 773, then 237 'e's end it at exactly 1,011. length must
  // exceed the size of path.
  return path + "\\" + std::string(length - path.size() - 1, 'e');
}

// OPEN values named in a table: name -> stored value.
using OpenValues = std::map<std::string, StoredValue>;

// Every value under "OPEN" to OPEN101 of Excel's key.
OpenValues ReadOpenValues() {
  // Reads 102 names, OPEN through OPEN101, past both OPEN99 and OPEN100, so a test also sees
  // values written beyond where the searches stop. Absent names are left out of the map, so the
  // result compares directly with an expected table.
  OpenValues values;
  for (int index = 0; index <= 101; ++index) {
    if (auto value = ReadValue(HKEY_CURRENT_USER, kExcelKey, OpenName(index))) {
      values[OpenName(index)] = *value;
    }
  }
  return values;
}

// Values under "OPEN" and OPEN1 to OPEN`last`, each naming an add-in of someone else.
OpenValues OthersUpTo(int last) {
  // last = 99 fills all 100 names OPEN to OPEN99, and last = 100 fills 101 names. Each value names
  // a different file, such as C:\OTHER\ADDIN7.XLA, so none matches this release's add-in.
  OpenValues values;
  for (int index = 0; index <= last; ++index) {
    values[OpenName(index)] = Sz("C:\\OTHER\\ADDIN" + std::to_string(index) + ".XLA");
  }
  return values;
}

// Fixture shared by all tests below. Most table rows call support::FreshMachine() before their own
// setup, so each row starts from the state that helper gives. The folder fields are built from
// ScratchDir for each test.
class OfficeTest : public support::MachineTest {
 protected:
  // A key with no values of its own.
  static void MakeKey(const char* path, support::Where where = support::Where::Here()) {
    // Records the caller's location so a failing assertion in this helper is reported at the test
    // line that called it; an ASSERT here ends only this helper, not the calling test.
    const support::CalledFrom trace(where);
    platform::HKEY key = nullptr;
    // The handle is closed at once because only the key's existence matters to the code under
    // test.
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, path, &key), platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
  }
  // Word 7.0 with its startup folder at `startup_path` (the folder itself is not made).
  static void InstallWord(const StoredValue& startup_path,
                          support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    // Writes only Startup-Path, with whatever type the StoredValue carries, so rows can store the
    // folder as text, with a trailing backslash, or as binary bytes.
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kWordOptions, "Startup-Path", startup_path));
  }
  void InstallWord(support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    // Makes the startup folder before storing its path as text, so later calls find both the
    // folder and the value; `where` is passed on so the inner helper reports the same caller.
    ASSERT_TRUE(support::MakeFolder(startup_));
    InstallWord(Sz(startup_), where);
  }
  static void InstallExcel(const OpenValues& values = {},
                           support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    // The key is made even when values is empty, which gives an installed Excel with no add-ins.
    MakeKey(kExcelKey, where);
    for (const auto& [name, value] : values) {
      ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kExcelKey, name, value));
    }
  }

  // A row of a search over the OPEN names: the values Excel's key holds (or no key), and the name
  // the search must yield (null for none).
  struct SearchRow {
    const char* name;
    // When false, no Excel key is made and values is ignored.
    bool excel_key;
    OpenValues values;
    // Name the search must return, compared as text; nullptr means the search must return a null
    // pointer.
    const char* expected;
  };

  // Runs one search function over each row on a fresh machine. The function takes no arguments, so
  // each row's whole state must be in place through InstallExcel before the call.
  template <std::size_t N>
  static void ExpectSearch(const char* (*search)(), const SearchRow (&rows)[N],
                           support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    for (const SearchRow& row : rows) {
      SCOPED_TRACE(row.name);
      support::FreshMachine();
      if (row.excel_key) InstallExcel(row.values);
      const char* found = search();
      if (row.expected == nullptr) {
        EXPECT_EQ(found, nullptr) << found;
      } else {
        // An ASSERT rather than an EXPECT, because comparing text through a null pointer would
        // read from null; a missing result ends this helper and skips the remaining rows.
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, row.expected);
      }
    }
  }

  // The three files of the integration in `folder`, or those of them that are asked for.
  static void PutSources(const std::string& folder, bool template_file = true,
                         bool add_in = true, bool library = true) {
    // The folder is made first. The flags let a test leave one file out to force that file's copy
    // to fail.
    ASSERT_TRUE(support::MakeFolder(folder));
    if (template_file) {
      ASSERT_TRUE(support::WriteFile(folder + "\\FVN_OF7.DOT", kTemplateBytes));
    }
    if (add_in) {
      ASSERT_TRUE(support::WriteFile(folder + "\\FVN_OF7.XLA", kAddInBytes));
    }
    if (library) {
      ASSERT_TRUE(support::WriteFile(folder + "\\FVN_OF7.DLL", kLibraryBytes));
    }
  }

  // Where the template is expected after installation, directly inside startup_.
  std::string Template() const { return startup_ + "\\FVN_OF7.DOT"; }
  // The older template that RemoveOlderWordTemplate deletes; it lies in the same startup folder as
  // the new one.
  std::string OlderTemplate() const { return startup_ + "\\FVN_WW7.DOT"; }
  // The library goes to the system folder rather than the startup folder, so removing Word's or
  // Excel's part leaves it in place, as IntegrationInstallAndRemoval checks.
  static std::string Library() { return support::SystemDir() + "\\FVN_OF7.DLL"; }
  // Empty when the value or its key is missing, so EXPECT_FALSE(Marker()) checks that no marker
  // was written.
  static std::optional<StoredValue> Marker() {
    return ReadValue(HKEY_CURRENT_USER, kMarkerKey, "FirstCall");
  }

  // word_ is the parent of startup_. Rows that leave word_ missing therefore put the startup
  // folder one level deeper than the folder test will create.
  const std::string word_ = support::ScratchDir() + "\\Word";
  const std::string startup_ = word_ + "\\STARTUP";
  const std::string source_ = support::ScratchDir() + "\\TRANS";
};

// --- Word 7.0 template ---------------------------------------------------------------------

TEST_F(OfficeTest, TemplateInstallsProbesAndRemovesWhateverTheStartupPathLooksLike) {
  // Each row stores the same folder a different way, and all three must give the same probe,
  // install and removal results.
  struct Row {
    const char* name;
    StoredValue startup_path;
  } rows[] = {
      {"without a trailing backslash", Sz(startup_)},
      {"with a trailing backslash", Sz(startup_ + "\\")},
      {"stored as binary data without a NUL", Binary(startup_)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    ASSERT_TRUE(support::MakeFolder(startup_));
    InstallWord(row.startup_path);
    PutSources(source_);

    // Probe before install reports the file absent, after install success, and after removal
    // absent again, so each row covers the whole cycle.
    EXPECT_EQ(office::WordTemplate(office::kProbe, nullptr), office::kOfficeFileAbsent);
    EXPECT_EQ(office::WordTemplate(office::kInstall, source_.c_str()), office::kOfficeSuccess);
    EXPECT_EQ(support::ReadFile(Template()), kTemplateBytes);
    // Installing the template also writes the FirstCall marker as "Y".
    EXPECT_EQ(Marker(), Sz("Y"));
    // The folder test run inside the startup folder must leave no fvn_test folder behind.
    EXPECT_FALSE(support::FolderExists(startup_ + "\\fvn_test"));
    EXPECT_EQ(office::WordTemplate(office::kProbe, nullptr), office::kOfficeSuccess);
    EXPECT_EQ(office::WordTemplate(office::kRemove, nullptr), office::kOfficeSuccess);
    EXPECT_FALSE(support::FileExists(Template()));
    EXPECT_EQ(office::WordTemplate(office::kProbe, nullptr), office::kOfficeFileAbsent);
  }
}

// The folder test runs in every mode: it creates a missing startup folder (one level only) and
// gives 14 when neither the test folder nor the startup folder can be made.
TEST_F(OfficeTest, TemplateFolderTestInEveryMode) {
  // Four folder states. In the first, the startup folder is present. In the second, it is missing
  // but its parent exists. In the third, the parent is missing too. In the fourth, a leftover
  // fvn_test folder is in the way of the folder test.
  enum Folders { kPresent, kMissing, kParentMissing, kTestFolderLeftOver };
  struct Row {
    const char* name;
    Folders folders;
    int mode;
    int expected;
  } rows[] = {
      {"present, probe", kPresent, office::kProbe, office::kOfficeFileAbsent},
      {"present, install", kPresent, office::kInstall, office::kOfficeSuccess},
      {"present, remove", kPresent, office::kRemove, office::kOfficeFileAbsent},
      {"present, mode 3", kPresent, 3, office::kOfficeOtherFailure},
      {"missing, probe", kMissing, office::kProbe, office::kOfficeFileAbsent},
      {"missing, install", kMissing, office::kInstall, office::kOfficeSuccess},
      {"missing, remove", kMissing, office::kRemove, office::kOfficeFileAbsent},
      {"missing, mode 3", kMissing, 3, office::kOfficeOtherFailure},
      {"parent missing, probe", kParentMissing, office::kProbe, office::kOfficeNoStartupFolder},
      {"parent missing, install", kParentMissing, office::kInstall, office::kOfficeNoStartupFolder},
      {"parent missing, remove", kParentMissing, office::kRemove, office::kOfficeNoStartupFolder},
      {"parent missing, mode 3", kParentMissing, 3, office::kOfficeNoStartupFolder},
      {"fvn_test left over, probe", kTestFolderLeftOver, office::kProbe,
       office::kOfficeNoStartupFolder},
      {"fvn_test left over, install", kTestFolderLeftOver, office::kInstall,
       office::kOfficeNoStartupFolder},
      {"fvn_test left over, remove", kTestFolderLeftOver, office::kRemove,
       office::kOfficeNoStartupFolder},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    PutSources(source_);
    InstallWord(Sz(startup_));
    // kMissing makes only word_, so the code under test must create startup_ itself;
    // kParentMissing makes neither folder.
    if (row.folders == kMissing) {
      ASSERT_TRUE(support::MakeFolder(word_));
    }
    if (row.folders == kPresent) {
      ASSERT_TRUE(support::MakeFolder(startup_));
    }
    if (row.folders == kTestFolderLeftOver) {
      ASSERT_TRUE(support::MakeFolder(startup_ + "\\fvn_test"));
    }

    EXPECT_EQ(office::WordTemplate(row.mode, source_.c_str()), row.expected);
    // Afterwards the startup folder exists in every state except parent missing. This shows the
    // one-level creation happens in probe and remove mode too, not only on install.
    EXPECT_EQ(support::FolderExists(startup_), row.folders != kParentMissing);
    if (row.folders == kParentMissing) {
      // Only one level is ever created, so the missing parent stays missing.
      EXPECT_FALSE(support::FolderExists(word_));
    }
    // A leftover fvn_test stays in place, and no new one is left behind.
    EXPECT_EQ(support::FolderExists(startup_ + "\\fvn_test"), row.folders == kTestFolderLeftOver);
    // The template exists only after a successful install. The "present, mode 3" row passes the
    // folder test but then gives kOfficeOtherFailure and copies nothing.
    EXPECT_EQ(support::FileExists(Template()), row.expected == office::kOfficeSuccess &&
                                                   row.mode == office::kInstall);
  }
}

TEST_F(OfficeTest, TemplateNeedsWordsOptionsKeyAndStartupPath) {
  // Mode 3 is included to show that these two checks come before any mode is looked at.
  const int kModes[] = {office::kProbe, office::kInstall, office::kRemove, 3};
  struct Row {
    const char* name;
    bool options_key;
    int expected;
  } rows[] = {
      {"no options key", false, office::kOfficeNoWordOptions},
      {"options key without Startup-Path", true, office::kOfficeNoStartupPath},
  };
  for (const Row& row : rows) {
    support::FreshMachine();
    PutSources(source_);
    // Without the options key every mode gives kOfficeNoWordOptions. With the key but no
    // Startup-Path, every mode gives kOfficeNoStartupPath.
    if (row.options_key) MakeKey(kWordOptions);
    for (const int mode : kModes) {
      SCOPED_TRACE(std::string(row.name) + ", mode " + std::to_string(mode));
      EXPECT_EQ(office::WordTemplate(mode, source_.c_str()), row.expected);
    }
    // Neither failure writes the marker.
    EXPECT_FALSE(Marker());
  }
}

TEST_F(OfficeTest, TemplateInstallReplacesAndNeedsItsSource) {
  InstallWord();
  // The source folder lacks the template, so install fails with kOfficeCopyFailed; a null source
  // gives the same result and creates nothing.
  PutSources(source_, /*template_file=*/false);
  EXPECT_EQ(office::WordTemplate(office::kInstall, source_.c_str()), office::kOfficeCopyFailed);
  EXPECT_EQ(office::WordTemplate(office::kInstall, nullptr), office::kOfficeCopyFailed);
  EXPECT_FALSE(support::FileExists(Template()));
  EXPECT_FALSE(Marker()) << "no marker without a template";

  const std::string full = support::ScratchDir() + "\\FULL";
  PutSources(full);
  // An earlier template is put in place, so the second install must overwrite it. The source
  // passed ends in a backslash, and the copy must still succeed.
  ASSERT_TRUE(support::WriteFile(Template(), "template of an earlier install"));
  EXPECT_EQ(office::WordTemplate(office::kInstall, (full + "\\").c_str()), office::kOfficeSuccess);
  EXPECT_EQ(support::ReadFile(Template()), kTemplateBytes);
  EXPECT_EQ(Marker(), Sz("Y"));
}

TEST_F(OfficeTest, TemplateRemovalThatDeletesNothingGives2) {
  InstallWord();
  ASSERT_TRUE(support::WriteFile(Template(), kTemplateBytes));
  // A read-only file cannot be deleted, so removal reports kOfficeFileAbsent, the same as when
  // nothing was there, and the file remains.
  ASSERT_TRUE(support::MakeReadOnly(Template()));
  EXPECT_EQ(office::WordTemplate(office::kRemove, nullptr), office::kOfficeFileAbsent);
  EXPECT_TRUE(support::FileExists(Template()));
}

// The startup folder with its backslash and "FVN_OF7.DOT" must fit in 1,024 bytes: a folder of
// 1,011 characters is used (here its parent is missing, so 14), one of 1,012 gives 13.
TEST_F(OfficeTest, TemplateStartupPathAtAndPastItsLimit) {
  // missing is never created, and every startup path below lies under it. Rows within the limit
  // therefore stop at the folder test with kOfficeNoStartupFolder; rows past the limit stop
  // earlier with kOfficeNoStartupPath.
  const std::string missing = support::ScratchDir() + "\\missing";
  struct Row {
    const char* name;
    StoredValue startup_path;
    int expected;
  } rows[] = {
      {"1,011 characters", Sz(PathOfLength(missing, 1011)), office::kOfficeNoStartupFolder},
      {"1,012 characters", Sz(PathOfLength(missing, 1012)), office::kOfficeNoStartupPath},
      {"1,012 with its backslash", Sz(PathOfLength(missing, 1011) + "\\"),
       office::kOfficeNoStartupFolder},
      {"1,013 with its backslash", Sz(PathOfLength(missing, 1012) + "\\"),
       office::kOfficeNoStartupPath},
      {"1,023 characters: fills the buffer", Sz(PathOfLength(missing, 1023)),
       office::kOfficeNoStartupPath},
      {"1,024 characters: does not fit the buffer", Sz(PathOfLength(missing, 1024)),
       office::kOfficeNoStartupPath},
      {"binary, 1,011 bytes", Binary(PathOfLength(missing, 1011)), office::kOfficeNoStartupFolder},
      {"binary, 1,024 bytes without a NUL", Binary(PathOfLength(missing, 1024)),
       office::kOfficeNoStartupPath},
  };
  // 1,011 characters plus the 12 of "\FVN_OF7.DOT" make 1,023, and with the NUL 1,024. A trailing
  // backslash is not counted again, so 1,011 plus a backslash still fits, while 1,012 plus one
  // does not. Binary data of 1,011 bytes behaves like the text.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    InstallWord(row.startup_path);
    EXPECT_EQ(office::WordTemplate(office::kProbe, nullptr), row.expected);
    // Even a path that passes the length check must not make missing, because the startup folder's
    // parent is absent too.
    EXPECT_FALSE(support::FolderExists(missing));
  }
}

TEST_F(OfficeTest, FirstCallMarkerIsYWithItsNul) {
  struct Row {
    const char* name;
    std::optional<StoredValue> before;
  } rows[] = {
      {"key missing", std::nullopt},
      {"marker there", Sz("N")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    if (row.before) {
      ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kMarkerKey, "FirstCall", *row.before));
      ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kMarkerKey, "Other", Sz("kept")));
    }
    // Returns 1 whether the key was missing or already held "N".
    EXPECT_EQ(office::WriteFirstCallMarker(), 1);
    // Stored as REG_SZ of two bytes, "Y" and its NUL. The std::string constructor taking a length
    // keeps the NUL that a plain literal would drop.
    EXPECT_EQ(Marker(), (StoredValue{platform::REG_SZ, std::string("Y\0", 2)}));
    if (row.before) {
      // Other values under the marker key are left untouched.
      EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kMarkerKey, "Other"), Sz("kept"));
    }
  }
}

TEST_F(OfficeTest, ProbeFileIsQuietAndPutsTheErrorModeBack) {
  const std::string folder = support::ScratchDir();
  ASSERT_TRUE(support::WriteFile(folder + "\\there.txt", "x"));
  ASSERT_TRUE(support::WriteFile(folder + "\\readonly.txt", "x"));
  ASSERT_TRUE(support::MakeReadOnly(folder + "\\readonly.txt"));
  ASSERT_TRUE(support::WriteFile(folder + "\\locked.txt", "x"));
  ASSERT_TRUE(support::LockFile(folder + "\\locked.txt"));
  struct Row {
    std::string path;
    int expected;
  } rows[] = {
      {folder + "\\there.txt", 1},
      {folder + "\\THERE.TXT", 1},
      {folder + "\\readonly.txt", 1},
      {folder + "\\locked.txt", 0},
      {folder + "\\missing.txt", 0},
      {folder + "\\missing\\there.txt", 0},
      {folder, 0},
  };
  // A known error mode is set first, so after each call SetErrorMode returns the mode ProbeFile
  // left behind. Getting SEM_FAILCRITICALERRORS back shows the probe restored what it found, and
  // the same call sets the mode again for the next row.
  const platform::UINT original = platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // Returns 1 for a file that can be opened, whatever its letter case or read-only flag. A
    // locked file, a missing file, a missing folder and a folder itself all give 0.
    EXPECT_EQ(office::ProbeFile(row.path.c_str()), row.expected);
    EXPECT_EQ(platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS),
              platform::SEM_FAILCRITICALERRORS);
  }
  // Restores the process's own error mode, then releases the lock taken above.
  platform::SetErrorMode(original);
  support::UnlockFile(folder + "\\locked.txt");
}

TEST_F(OfficeTest, OlderTemplateRemoval) {
  struct Row {
    const char* name;
    bool word_key;
    bool startup_value;
    bool startup_folder;
    bool older_template;
    bool read_only;
    bool word_running;
    int expected;
  } rows[] = {
      {"older template deleted", true, true, true, true, false, false, 1},
      {"older template not deletable", true, true, true, true, true, false, 0},
      {"no older template", true, true, true, false, false, false, 1},
      {"startup folder missing, and not made", true, true, false, false, false, false, 1},
      {"no Startup-Path", true, false, true, true, false, false, 1},
      {"no Word 7.0 options key", false, false, true, true, false, false, 1},
      {"Word running", true, true, true, true, false, true, 0},
      {"Word running, Word 7.0 not installed", false, false, true, true, false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    if (row.word_key) MakeKey(kWordOptions);
    if (row.startup_value) InstallWord(Sz(startup_));
    if (row.startup_folder) {
      ASSERT_TRUE(support::MakeFolder(startup_));
      ASSERT_TRUE(support::WriteFile(Template(), kTemplateBytes));
    }
    if (row.older_template) {
      ASSERT_TRUE(support::WriteFile(OlderTemplate(), "older"));
    }
    if (row.read_only) {
      ASSERT_TRUE(support::MakeReadOnly(OlderTemplate()));
    }
    // A window of class "OpusApp" stands for a running Word. With it the function returns 0 and
    // deletes nothing, even when Word 7.0 is not installed.
    if (row.word_running) {
      ASSERT_NE(support::OpenWindow("OpusApp"), nullptr);
    }

    // Returns 1 whenever Word is not running, including when there is nothing to delete or no path
    // to look in. It returns 0 only when Word runs or the older template cannot be deleted.
    EXPECT_EQ(office::RemoveOlderWordTemplate(), row.expected);
    // The older template can be found only through both the options key and Startup-Path. With
    // either one missing it survives, even though the result is 1.
    const bool deleted = row.expected == 1 && row.word_key && row.startup_value;
    EXPECT_EQ(support::FileExists(OlderTemplate()), row.older_template && !deleted);
    // This function never creates the startup folder, unlike WordTemplate's folder test.
    EXPECT_EQ(support::FolderExists(startup_), row.startup_folder);
    if (row.startup_folder) {
      // The current template beside the older one is never touched.
      EXPECT_TRUE(support::FileExists(Template()));
    }
  }
}

// The startup path is read into 260 bytes. The real folder is reached through "." steps, so the
// text can be as long as a row needs while the older template lies in a short path.
TEST_F(OfficeTest, OlderTemplateStartupPathPastItsLimit) {
  // Lengthens startup_ to exactly length characters with "\." steps that name the same folder. An
  // odd gap first gets "\x\.." (5 characters) to make it even. For example, a 31-character
  // startup_ and length 248 leave 217; the 5 make it 212, and 106 "\." steps end at 248. length
  // must not be below the size of startup_.
  auto padded = [&](std::size_t length) {
    std::string path = startup_;
    if ((length - path.size()) % 2 == 1) path += "\\x\\..";
    while (path.size() < length) path += "\\.";
    return path;
  };
  struct Row {
    const char* name;
    StoredValue startup_path;
  } rows[] = {
      {"248 characters: no room for the name", Sz(padded(248))},
      {"249 with its backslash", Sz(padded(248) + "\\")},
      {"259 characters: fills the buffer", Sz(padded(259))},
      {"260 characters: does not fit the buffer", Sz(padded(260))},
  };
  // Every row is too long for the older template's full name within 260 bytes. For example, 248
  // characters plus "\FVN_WW7.DOT" already makes 260 before the NUL.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    ASSERT_TRUE(support::MakeFolder(startup_));
    ASSERT_TRUE(support::WriteFile(OlderTemplate(), "older"));
    InstallWord(row.startup_path);
    EXPECT_EQ(office::RemoveOlderWordTemplate(), 1);
    // The result is still 1, but the older template in the real folder survives, so no deletion
    // happens with a path that does not fit.
    EXPECT_TRUE(support::FileExists(OlderTemplate()));
  }
}

// --- Excel 7.0 add-in and the support library ------------------------------------------------

TEST_F(OfficeTest, AddInSearchLooksAtOpenToOpen99) {
  const std::string add_in = AddInText("C:\\TRANS");
  const SearchRow rows[] = {
      {"Excel key missing", false, {}, nullptr},
      {"no values", true, {}, nullptr},
      {"after a gap and another add-in",
       true,
       {{"OPEN1", Sz("C:\\OTHER\\A.XLA")}, {"OPEN2", Sz(add_in)}},
       "OPEN2"},
      {"small letters are another name", true, {{"OPEN", Sz("\"c:\\trans\\fvn_of7.xla\"")}},
       nullptr},
      {"the first of two", true, {{"OPEN3", Sz(add_in)}, {"OPEN5", Sz(add_in)}}, "OPEN3"},
      {"inside other text", true, {{"OPEN4", Sz("/R " + add_in + " /X")}}, "OPEN4"},
      {"OPEN99 is searched", true, {{"OPEN99", Sz(add_in)}}, "OPEN99"},
      {"OPEN100 is not", true, {{"OPEN100", Sz(add_in)}}, nullptr},
      {"type is not examined", true, {{"OPEN", Binary(add_in)}}, "OPEN"},
      {"empty data passed over",
       true,
       {{"OPEN", StoredValue{platform::REG_SZ, ""}}, {"OPEN1", Sz(add_in)}},
       "OPEN1"},
      {"data filling the buffer", true, {{"OPEN", Sz(add_in + std::string(1001, ' '))}}, "OPEN"},
      {"data longer than the buffer passed over",
       true,
       {{"OPEN", Sz(add_in + std::string(1002, ' '))}, {"OPEN1", Sz(add_in)}},
       "OPEN1"},
  };
  // The rows show the following. The search goes through OPEN to OPEN99 in order and returns the
  // first value whose data contains the add-in text in capitals, even inside other text. It
  // ignores the value type and passes over empty data. It accepts 1,023 characters (22 of add-in
  // text plus 1,001 spaces) plus the NUL, but skips 1,024.
  ExpectSearch(office::FindAddInValue, rows);
}

TEST_F(OfficeTest, FreeNameSearchEndsAtTheFirstGap) {
  OpenValues open_and_open2 = {{"OPEN", Sz("a")}, {"OPEN2", Sz("b")}};
  OpenValues all_hundred = OthersUpTo(99);
  OpenValues hundred_and_one = OthersUpTo(100);
  const SearchRow rows[] = {
      {"Excel key missing", false, {}, nullptr},
      {"no values", true, {}, "OPEN"},
      {"OPEN and OPEN2 taken", true, open_and_open2, "OPEN1"},
      {"OPEN and OPEN1 taken", true, {{"OPEN", Sz("a")}, {"OPEN1", Sz("b")}}, "OPEN2"},
      {"OPEN to OPEN99 taken", true, all_hundred, "OPEN100"},
      {"OPEN to OPEN100 taken", true, hundred_and_one, nullptr},
      {"empty data is taken", true, {{"OPEN", StoredValue{platform::REG_SZ, ""}}}, "OPEN1"},
      {"data filling the buffer is taken", true, {{"OPEN", Sz(std::string(1023, 'x'))}},
       "OPEN1"},
      {"data longer than the buffer is taken", true, {{"OPEN", Sz(std::string(1024, 'x'))}},
       "OPEN1"},
      {"any type is taken", true, {{"OPEN", support::Dword(1)}}, "OPEN1"},
  };
  // Unlike the add-in search, this one goes up to OPEN100 and returns the first name with no value
  // at all. Any existing value counts as taken, whatever its type, size or emptiness. It returns
  // null only when all 101 names are taken.
  ExpectSearch(office::FindFreeOpenValue, rows);
}

TEST_F(OfficeTest, EachSearchKeepsItsNameInItsOwnBuffer) {
  InstallExcel({{"OPEN2", Sz(AddInText("C:\\TRANS"))}});
  // Both searches run before either result is read, so if they shared one buffer, add_in would now
  // read "OPEN".
  const char* add_in = office::FindAddInValue();
  const char* free_name = office::FindFreeOpenValue();
  ASSERT_NE(add_in, nullptr);
  ASSERT_NE(free_name, nullptr);
  EXPECT_STREQ(add_in, "OPEN2");
  // The free name is OPEN even though the add-in sits at OPEN2, because the search stops at the
  // first gap.
  EXPECT_STREQ(free_name, "OPEN");
  // A repeated call returns the same pointer, so the name lives in storage owned by the function
  // and is overwritten by its next call.
  EXPECT_EQ(office::FindAddInValue(), add_in);
}

TEST_F(OfficeTest, AddInProbeAndRemoval) {
  const OpenValues registered = {{"OPEN1", Sz("C:\\OTHER\\A.XLA")},
                                 {"OPEN2", Sz(AddInText("C:\\TRANS"))}};
  const OpenValues others = {{"OPEN1", Sz("C:\\OTHER\\A.XLA")}};
  struct Row {
    const char* name;
    bool excel_key;
    OpenValues values;
    int mode;
    int expected;
    OpenValues after;
  } rows[] = {
      {"probe, registered", true, registered, office::kProbe, office::kOfficeSuccess, registered},
      {"mode 3 probes", true, registered, 3, office::kOfficeSuccess, registered},
      {"probe, not registered", true, others, office::kProbe, office::kOfficeOtherFailure, others},
      {"remove, registered", true, registered, office::kRemove, office::kOfficeSuccess, others},
      {"remove, not registered", true, others, office::kRemove, office::kOfficeSuccess, others},
      {"probe, Excel key missing", false, {}, office::kProbe, office::kOfficeOtherFailure, {}},
      {"remove, Excel key missing", false, {}, office::kRemove, office::kOfficeOtherFailure, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    if (row.excel_key) InstallExcel(row.values);
    // Mode 3 acts as a probe. Removal returns success whether or not the add-in was registered.
    // With no Excel key, every mode gives kOfficeOtherFailure.
    EXPECT_EQ(office::ExcelAddIn(row.mode), row.expected);
    // The comparison also checks that probes change nothing and that removal deletes only the
    // matching value, leaving other add-ins.
    EXPECT_EQ(ReadOpenValues(), row.after);
  }
}

TEST_F(OfficeTest, AddInRegistration) {
  // "C:\" is 3 characters, so 250 more make the longest folder accepted; one more character makes
  // registration fail and write nothing.
  const std::string longest = "C:\\" + std::string(250, 'f');  // 253 characters
  const std::string too_long = longest + "g";
  const OpenValues open_and_open1 = {{"OPEN", Sz("a")}, {"OPEN1", Sz("b")}};
  struct Row {
    const char* name;
    bool excel_key;
    OpenValues values;
    const char* source;
    int expected;
    const char* written_as;
    std::string text;
  } rows[] = {
      // 22 characters of text, 23 bytes with the NUL.
      {"after OPEN and OPEN1", true, open_and_open1, "C:\\TRANS", office::kOfficeSuccess, "OPEN2",
       "\"C:\\TRANS\\FVN_OF7.XLA\""},
      {"folder ending in a backslash", true, {}, "C:\\TRANS\\", office::kOfficeSuccess, "OPEN",
       "\"C:\\TRANS\\\\FVN_OF7.XLA\""},
      {"folder of 253 characters", true, {}, longest.c_str(), office::kOfficeSuccess, "OPEN",
       AddInText(longest)},
      {"folder of 254 characters", true, {}, too_long.c_str(), office::kOfficeOtherFailure,
       nullptr, ""},
      {"no folder", true, {}, nullptr, office::kOfficeOtherFailure, nullptr, ""},
      {"Excel key missing", false, {}, "C:\\TRANS", office::kOfficeOtherFailure, nullptr, ""},
      {"OPEN to OPEN100 taken", true, OthersUpTo(100), "C:\\TRANS", office::kOfficeOtherFailure,
       nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    if (row.excel_key) InstallExcel(row.values);
    // The folder text is used as given: a trailing backslash ends up doubled in the value. A null
    // folder, a missing key or all 101 names taken each give kOfficeOtherFailure.
    EXPECT_EQ(office::RegisterExcelAddIn(row.source), row.expected);
    OpenValues expected = row.values;
    // The expected table is the original values plus the new text under the first free name.
    // Failure rows leave written_as null, so nothing must have been added.
    if (row.written_as != nullptr) expected[row.written_as] = Sz(row.text);
    EXPECT_EQ(ReadOpenValues(), expected);
    // The marker is written only when registration succeeds.
    EXPECT_EQ(Marker().has_value(), row.expected == office::kOfficeSuccess);
    // Registration never creates Excel's key when it is missing.
    EXPECT_EQ(support::KeyExists(HKEY_CURRENT_USER, kExcelKey), row.excel_key);
  }
}

TEST_F(OfficeTest, AddInRegisteredTwiceHasTwoNames) {
  InstallExcel();
  // Registration does not look for an earlier copy of itself, so the same text lands under OPEN
  // and then OPEN1.
  EXPECT_EQ(office::RegisterExcelAddIn("C:\\TRANS"), office::kOfficeSuccess);
  EXPECT_EQ(office::RegisterExcelAddIn("C:\\TRANS"), office::kOfficeSuccess);
  EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz(AddInText("C:\\TRANS"))},
                                          {"OPEN1", Sz(AddInText("C:\\TRANS"))}}));
}

TEST_F(OfficeTest, SupportLibraryProbeAndCopy) {
  const std::string empty = support::ScratchDir() + "\\EMPTY";
  struct Row {
    const char* name;
    std::optional<std::string> before;
    int mode;
    std::optional<std::string> source;
    int expected;
    std::optional<std::string> after;
  } rows[] = {
      {"probe, absent", std::nullopt, office::kProbe, std::nullopt, office::kOfficeFileAbsent,
       std::nullopt},
      {"probe, present", "old", office::kProbe, std::nullopt, office::kOfficeSuccess, "old"},
      {"install", std::nullopt, office::kInstall, source_, office::kOfficeSuccess, kLibraryBytes},
      {"install replaces", "old", office::kInstall, source_, office::kOfficeSuccess, kLibraryBytes},
      {"install from a folder ending in a backslash", std::nullopt, office::kInstall,
       source_ + "\\", office::kOfficeSuccess, kLibraryBytes},
      {"install, source lacks the library", "old", office::kInstall, empty,
       office::kOfficeCopyFailed, "old"},
      {"install, no source folder", std::nullopt, office::kInstall, std::nullopt,
       office::kOfficeCopyFailed, std::nullopt},
      {"remove is not done", "old", office::kRemove, std::nullopt, office::kOfficeOtherFailure,
       "old"},
      {"mode 3", "old", 3, source_, office::kOfficeOtherFailure, "old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    PutSources(source_);
    ASSERT_TRUE(support::MakeFolder(empty));
    if (row.before) {
      ASSERT_TRUE(support::WriteFile(Library(), *row.before));
    }
    // Rows without a source pass a null pointer.
    EXPECT_EQ(office::SupportLibrary(row.mode, row.source ? row.source->c_str() : nullptr),
              row.expected);
    // ReadFile yields no value when the library is absent. Probe leaves the file as it was.
    // Install overwrites it from the source. A source lacking the file, or no source, gives
    // kOfficeCopyFailed with the old file kept. Remove and mode 3 give kOfficeOtherFailure and
    // delete nothing.
    EXPECT_EQ(support::ReadFile(Library()), row.after);
  }
}

TEST_F(OfficeTest, OlderAddInRemoval) {
  // 20 characters long; the rows below measure their data against 260 bytes from this length.
  const std::string older = "C:\\KARVO\\FVN_XL7.XLA";
  const OpenValues at_open5 = {{"OPEN", Sz("a")}, {"OPEN5", Sz(older)}};
  const OpenValues at_open3_and_open7 = {{"OPEN3", Sz(older)}, {"OPEN7", Sz(older)}};
  // The first value is 20 characters plus 240 spaces, one byte past 260 with its NUL, so it is
  // passed over. The second, which fits, is the one removed.
  const OpenValues long_then_short = {{"OPEN1", Sz(older + std::string(240, ' '))},
                                      {"OPEN2", Sz(older)}};
  struct Row {
    const char* name;
    bool excel_key;
    OpenValues values;
    bool excel_running;
    int expected;
    OpenValues after;
  } rows[] = {
      {"under OPEN5", true, at_open5, false, 1, {{"OPEN", Sz("a")}}},
      {"under OPEN", true, {{"OPEN", Sz(older)}}, false, 1, {}},
      {"only the first match", true, at_open3_and_open7, false, 1, {{"OPEN7", Sz(older)}}},
      {"OPEN98 is examined", true, {{"OPEN98", Sz(older)}}, false, 1, {}},
      {"OPEN99 is not", true, {{"OPEN99", Sz(older)}}, false, 1, {{"OPEN99", Sz(older)}}},
      {"small letters are another name", true, {{"OPEN", Sz("c:\\fvn_xl7.xla")}}, false, 1,
       {{"OPEN", Sz("c:\\fvn_xl7.xla")}}},
      {"this release's add-in stays", true, {{"OPEN", Sz(AddInText("C:\\TRANS"))}}, false, 1,
       {{"OPEN", Sz(AddInText("C:\\TRANS"))}}},
      {"data filling the 260 bytes", true, {{"OPEN1", Sz(older + std::string(239, ' '))}}, false,
       1, {}},
      {"data longer than 260 bytes passed over", true, long_then_short, false, 1,
       {{"OPEN1", Sz(older + std::string(240, ' '))}}},
      {"Excel key missing", false, {}, false, 1, {}},
      {"Excel running", true, at_open5, true, 0, at_open5},
      {"Excel running, Excel 7.0 not installed", false, {}, true, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    if (row.excel_key) InstallExcel(row.values);
    if (row.excel_running) {
      ASSERT_NE(support::OpenWindow("XLMAIN"), nullptr);
    }
    // Returns 1 whenever Excel is not running, even with nothing to remove or no key. With an
    // "XLMAIN" window it returns 0 and touches nothing. Otherwise only the first case-exact match
    // among OPEN to OPEN98 is deleted, and this release's add-in is left alone.
    EXPECT_EQ(office::RemoveOlderExcelAddIn(), row.expected);
    EXPECT_EQ(ReadOpenValues(), row.after);
  }
}

// --- The installer ---------------------------------------------------------------------------

TEST_F(OfficeTest, AppsInstalledAndRunning) {
  struct Installed {
    const char* name;
    const char* key;
    int excel;
    int word;
  } installed[] = {
      {"nothing", nullptr, 0, 0},
      {"Excel 7.0", kExcel7, 1, 0},
      {"Word 7.0 without its options key", kWord7, 0, 0},
      {"Word 7.0", kWordOptions, 0, 1},
  };
  for (const Installed& row : installed) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    // Only the named key is made; nothing else marks an app as installed.
    if (row.key != nullptr) MakeKey(row.key);
    EXPECT_EQ(office::IsOfficeAppInstalled(office::kExcel7), row.excel);
    EXPECT_EQ(office::IsOfficeAppInstalled(office::kWinWord7), row.word);
    // The Excel and Word rows give 0 for 702, so it matches neither app.
    EXPECT_EQ(office::IsOfficeAppInstalled(702), 0);
  }

  struct Running {
    const char* name;
    std::vector<std::string> classes;
    int excel;
    int word;
  } running[] = {
      {"nothing", {}, 0, 0},
      {"Word", {"OpusApp"}, 0, 1},
      {"Excel, which also holds Word's integration", {"XLMAIN"}, 1, 1},
      {"both", {"OpusApp", "XLMAIN"}, 1, 1},
      {"another program", {"Notepad"}, 0, 0},
  };
  for (const Running& row : running) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    for (const std::string& class_name : row.classes) {
      // An "XLMAIN" window counts as Word running as well as Excel; "OpusApp" counts only for
      // Word.
      ASSERT_NE(support::OpenWindow(class_name), nullptr);
    }
    EXPECT_EQ(office::IsOfficeAppRunning(office::kExcel7), row.excel);
    EXPECT_EQ(office::IsOfficeAppRunning(office::kWinWord7), row.word);
    // 0 matches neither app and gives 0 even with windows open.
    EXPECT_EQ(office::IsOfficeAppRunning(0), 0);
  }
}

TEST_F(OfficeTest, IntegrationIsPresentOnlyWithTheLibrary) {
  struct Row {
    const char* name;
    bool add_in;
    bool template_file;
    bool library;
    int excel;
    int word;
  } rows[] = {
      {"nothing", false, false, false, 0, 0},
      {"library only", false, false, true, 0, 0},
      {"add-in without the library", true, false, false, 0, 0},
      {"add-in and library", true, false, true, 1, 0},
      {"template without the library", false, true, false, 0, 0},
      {"template and library", false, true, true, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    InstallWord();
    InstallExcel();
    // The value points at source_, where no file has been put, so the add-in's presence is judged
    // from the registry value and the library, not from the add-in file.
    if (row.add_in) InstallExcel({{"OPEN", Sz(AddInText(source_))}});
    if (row.template_file) {
      ASSERT_TRUE(support::WriteFile(Template(), kTemplateBytes));
    }
    if (row.library) {
      ASSERT_TRUE(support::WriteFile(Library(), kLibraryBytes));
    }
    // Each app reports 1 only when its own part and the library are both there; the library alone
    // gives 0 for both apps.
    EXPECT_EQ(office::IsIntegrationPresent(office::kExcel7), row.excel);
    EXPECT_EQ(office::IsIntegrationPresent(office::kWinWord7), row.word);
    EXPECT_EQ(office::IsIntegrationPresent(702), 0);
  }
}

TEST_F(OfficeTest, IntegrationInstallAndRemoval) {
  InstallWord();
  InstallExcel();
  PutSources(source_, /*template_file=*/true, /*add_in=*/true, /*library=*/false);

  // An app number that matches neither app fails to install, yet its removal reports success.
  EXPECT_EQ(office::InstallIntegration(702, source_.c_str()), office::kOfficeOtherFailure);
  EXPECT_EQ(office::RemoveIntegration(702), office::kOfficeSuccess);

  // The library copy comes last and fails here, after the template and the marker.
  EXPECT_EQ(office::InstallIntegration(office::kWinWord7, source_.c_str()),
            office::kOfficeCopyFailed);
  // The template and marker stay after the failed library copy; nothing done before the failure is
  // undone.
  EXPECT_EQ(support::ReadFile(Template()), kTemplateBytes);
  EXPECT_EQ(Marker(), Sz("Y"));

  // All three source files now exist, so the library copy can succeed.
  PutSources(source_);
  platform::HWND word = support::OpenWindow("OpusApp");
  ASSERT_NE(word, nullptr);
  // With Word running, Word's part is refused both ways, while Excel's install still goes ahead
  // and copies the library.
  EXPECT_EQ(office::InstallIntegration(office::kWinWord7, source_.c_str()),
            office::kOfficeAppRunning);
  EXPECT_EQ(office::RemoveIntegration(office::kWinWord7), office::kOfficeAppRunning);
  EXPECT_EQ(office::InstallIntegration(office::kExcel7, source_.c_str()), office::kOfficeSuccess);
  EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz(AddInText(source_))}}));
  EXPECT_EQ(support::ReadFile(Library()), kLibraryBytes);
  support::CloseWindow(word);

  platform::HWND excel = support::OpenWindow("XLMAIN");
  ASSERT_NE(excel, nullptr);
  // With Excel's window open, both apps are refused, matching IsOfficeAppRunning reporting Word as
  // running for "XLMAIN".
  for (int app : {office::kExcel7, office::kWinWord7}) {
    SCOPED_TRACE(app);
    EXPECT_EQ(office::InstallIntegration(app, source_.c_str()), office::kOfficeAppRunning);
    EXPECT_EQ(office::RemoveIntegration(app), office::kOfficeAppRunning);
  }
  support::CloseWindow(excel);

  // With no windows open, removal deletes the template and the add-in value.
  EXPECT_EQ(office::RemoveIntegration(office::kWinWord7), office::kOfficeSuccess);
  EXPECT_EQ(office::RemoveIntegration(office::kExcel7), office::kOfficeSuccess);
  EXPECT_FALSE(support::FileExists(Template()));
  EXPECT_EQ(ReadOpenValues(), OpenValues{});
  EXPECT_TRUE(support::FileExists(Library())) << "the library stays";
}

TEST_F(OfficeTest, InstallOfficeSupportWithNothingInstalledChangesNothing) {
  PutSources(source_);
  // Returns 1 even though nothing is installed, and creates no marker, library or app key.
  EXPECT_EQ(::InstallOfficeSupport(source_.c_str()), 1);
  EXPECT_FALSE(Marker());
  EXPECT_FALSE(support::FileExists(Library()));
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, kExcel7));
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, kWord7));
}

TEST_F(OfficeTest, InstallOfficeSupportInstallsBothAndAgainOverItself) {
  InstallWord();
  InstallExcel({{"OPEN", Sz("C:\\OTHER\\A.XLA")}});
  PutSources(source_);
  ASSERT_TRUE(support::WriteFile(OlderTemplate(), "older"));
  // An older add-in under OPEN3 and the older template are put in place for the installer to clear
  // away.
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kExcelKey, "OPEN3", Sz("C:\\K\\FVN_XL7.XLA")));

  EXPECT_EQ(::InstallOfficeSupport(source_.c_str()), 1);
  EXPECT_FALSE(support::FileExists(OlderTemplate()));
  EXPECT_EQ(support::ReadFile(Template()), kTemplateBytes);
  EXPECT_EQ(support::ReadFile(Library()), kLibraryBytes);
  EXPECT_EQ(Marker(), Sz("Y"));
  // The older add-in at OPEN3 is gone. The new one takes OPEN1, the first free name, because
  // another add-in holds OPEN.
  EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz("C:\\OTHER\\A.XLA")},
                                          {"OPEN1", Sz(AddInText(source_))}}));

  // Again, once the other add-in is gone: the add-in moves to the first free name.
  platform::HKEY key = nullptr;
  // Deleting OPEN frees the first name, so the installer must drop its own OPEN1 and register
  // under OPEN.
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, kExcelKey, &key), platform::ERROR_SUCCESS);
  platform::RegDeleteValue(key, "OPEN");
  platform::RegCloseKey(key);
  // A stale template shows that the second run overwrites the template too.
  ASSERT_TRUE(support::WriteFile(Template(), "stale template"));
  EXPECT_EQ(::InstallOfficeSupport(source_.c_str()), 1);
  EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz(AddInText(source_))}}));
  EXPECT_EQ(support::ReadFile(Template()), kTemplateBytes);
}

TEST_F(OfficeTest, InstallOfficeSupportStopsForRunningApps) {
  struct Row {
    const char* name;
    bool word_key;
    const char* running;
    bool older_template_after;
  } rows[] = {
      {"Word running", true, "OpusApp", true},
      {"Word running, Word 7.0 not installed", false, "OpusApp", true},
      {"Excel running: the older template is already gone", true, "XLMAIN", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    ASSERT_TRUE(support::MakeFolder(startup_));
    if (row.word_key) InstallWord(Sz(startup_));
    InstallExcel({{"OPEN", Sz("C:\\K\\FVN_XL7.XLA")}});
    PutSources(source_);
    ASSERT_TRUE(support::WriteFile(OlderTemplate(), "older"));
    ASSERT_NE(support::OpenWindow(row.running), nullptr);

    // Returns 0 with nothing installed: the older add-in, the new template, the library and the
    // marker are all as before.
    EXPECT_EQ(::InstallOfficeSupport(source_.c_str()), 0);
    // The older Word template removal runs before the step that stops for Excel, and only Word's
    // own window blocks it, so with Excel running the older template is already gone.
    EXPECT_EQ(support::FileExists(OlderTemplate()), row.older_template_after);
    EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz("C:\\K\\FVN_XL7.XLA")}}));
    EXPECT_FALSE(support::FileExists(Template()));
    EXPECT_FALSE(support::FileExists(Library()));
    EXPECT_FALSE(Marker());
  }
}

TEST_F(OfficeTest, InstallOfficeSupportFailures) {
  const std::string empty = support::ScratchDir() + "\\EMPTY";
  struct Row {
    const char* name;
    bool word;
    bool word_startup_path;
    bool excel;
    std::string source;
    bool library_in_source;
    bool template_after;
    bool add_in_after;
  } rows[] = {
      {"source lacks the library, Word only", true, true, false, source_, false, true, false},
      {"source lacks the library, Excel only", false, false, true, source_, false, false, true},
      {"source folder empty, both", true, true, true, empty, false, false, true},
      {"Word without Startup-Path; Excel still done", true, false, true, source_, true, false,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::FreshMachine();
    ASSERT_TRUE(support::MakeFolder(empty));
    PutSources(source_, true, true, row.library_in_source);
    if (row.word) {
      ASSERT_TRUE(support::MakeFolder(startup_));
      if (row.word_startup_path) {
        InstallWord(Sz(startup_));
      } else {
        MakeKey(kWordOptions);
      }
    }
    if (row.excel) InstallExcel();

    // Every row returns 0, yet the parts that succeeded stay done.
    EXPECT_EQ(::InstallOfficeSupport(row.source.c_str()), 0);
    // With an empty source folder the template copy fails, but the add-in is still registered,
    // because registration only writes the value text naming the folder.
    EXPECT_EQ(support::FileExists(Template()), row.template_after);
    const OpenValues add_in = {{"OPEN", Sz(AddInText(row.source))}};
    EXPECT_EQ(ReadOpenValues(), row.add_in_after ? add_in : OpenValues{});
    // The marker is present exactly when either the template or the add-in was put in place.
    EXPECT_EQ(Marker().has_value(), row.template_after || row.add_in_after);
    // The library is copied whenever the source holds it, including the row that returns 0 because
    // Word lacks Startup-Path.
    EXPECT_EQ(support::FileExists(Library()), row.library_in_source);
  }
}

// The add-in counts as absent without the library, so it is registered a second time.
TEST_F(OfficeTest, InstallOfficeSupportRegistersAgainWhenTheLibraryIsMissing) {
  InstallExcel({{"OPEN", Sz(AddInText(source_))}});
  PutSources(source_);
  // The OPEN value already names source_, but without the library it counts as absent, so the
  // add-in is registered again at OPEN1 and the library is copied.
  EXPECT_EQ(::InstallOfficeSupport(source_.c_str()), 1);
  EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz(AddInText(source_))},
                                          {"OPEN1", Sz(AddInText(source_))}}));
  EXPECT_EQ(support::ReadFile(Library()), kLibraryBytes);
}

// Without a source folder the files come from the folder of the host process's executable.
TEST_F(OfficeTest, InstallOfficeSupportDefaultsToTheHostExecutablesFolder) {
  // Buffer sized by office::kDefaultSourceSize; a null module handle makes GetModuleFileName
  // return the path of the running test executable.
  char host[office::kDefaultSourceSize] = {};
  ASSERT_GT(platform::GetModuleFileName(nullptr, host, sizeof host), 0u);
  std::string folder = host;
  ASSERT_NE(folder.rfind('\\'), std::string::npos);
  // Cuts at the last backslash, leaving the folder without a trailing one, the form in which it is
  // later passed to AddInText.
  folder.erase(folder.rfind('\\'));
  // The three files are put beside the executable for this test only.
  struct Cleanup {
    std::string folder;
    // Runs when the test ends, even after a failed ASSERT, so the three files never stay beside
    // the executable.
    ~Cleanup() {
      for (const char* name : {"\\FVN_OF7.DOT", "\\FVN_OF7.XLA", "\\FVN_OF7.DLL"}) {
        support::DeleteFile(folder + name);
      }
    }
  } cleanup{folder};
  PutSources(folder);
  InstallWord();
  InstallExcel();

  // A null source makes the installer use the executable's folder, and the registered value names
  // that folder.
  EXPECT_EQ(::InstallOfficeSupport(nullptr), 1);
  EXPECT_EQ(support::ReadFile(Template()), kTemplateBytes);
  EXPECT_EQ(support::ReadFile(Library()), kLibraryBytes);
  EXPECT_EQ(ReadOpenValues(), (OpenValues{{"OPEN", Sz(AddInText(folder))}}));
}

}  // namespace
