// File operations, profile writes and the host process's name through the platform seam, on real
// files: the results the subsystems rely on. The same cases run over the model and under Wine.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/poison.h"

#include "platform/platform.h"
#include "support/support.h"

#ifndef _WIN32
#include "platform/emulated/machine.h"
#endif

namespace {

using platform::DWORD;
using platform::HFILE;
using platform::HFILE_ERROR;
using platform::OF_DELETE;
using platform::OF_EXIST;
using platform::OF_SHARE_DENY_NONE;
using platform::OFSTRUCT;
using platform::UINT;
using support::kGuard;
using support::kPoison;
using support::Show;

constexpr UINT kProbe = OF_EXIST | OF_SHARE_DENY_NONE;  // 0x4040
constexpr char kBytes[] = "file bytes\r\n";

std::string Scratch(const std::string& name) { return support::ScratchDir() + "\\" + name; }

// Keeps OpenFile's return value with the record it filled, so a test can check both together.
struct Opened {
  HFILE ret;
  OFSTRUCT info;
};

Opened Open(const std::string& path, UINT style) {
  Opened opened;
  std::memset(&opened.info, kPoison, sizeof opened.info);
  opened.ret = platform::OpenFile(path.c_str(), &opened.info, style);
  return opened;
}

// In the scratch folder: a file, and a folder holding another.
class SeamFilesTest : public support::MachineTest {
 protected:
  // ASSERTs in SetUp stop the test before its body runs. The folder is made before the file inside
  // it.
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(support::WriteFile(file_, kBytes));
    ASSERT_TRUE(support::MakeFolder(folder_));
    ASSERT_TRUE(support::WriteFile(folder_ + "\\inside.txt", "x"));
  }

  // The lower-case name on disk matters: the other-case rows expect lookups to find this file and
  // to report its name as "exist.txt".
  const std::string file_ = Scratch("exist.txt");
  const std::string folder_ = Scratch("sub");
};

TEST_F(SeamFilesTest, OpenFileTestsExistence) {
  const struct {
    const char* name;
    std::string path;
    UINT style;
    bool found;
    platform::WORD error;
  } rows[] = {
      {"file, quiet style", file_, OF_EXIST, true, 0},
      {"file", file_, kProbe, true, 0},
      {"file, other case", Scratch("EXIST.TXT"), kProbe, true, 0},
      {"missing file", Scratch("missing.txt"), kProbe, false, platform::ERROR_FILE_NOT_FOUND},
      // The file is searched for first, so a missing folder is also "file not found".
      {"missing folder", Scratch("nodir\\x.txt"), kProbe, false, platform::ERROR_FILE_NOT_FOUND},
      {"folder", folder_, kProbe, false, platform::ERROR_ACCESS_DENIED},
  };
  // The folder rows show that OpenFile refuses a folder with access denied rather than reporting
  // it missing.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Opened opened = Open(row.path, row.style);
    EXPECT_EQ(opened.ret != HFILE_ERROR, row.found);
    if (!row.found) {
      EXPECT_EQ(opened.ret, HFILE_ERROR);
    }
    // cBytes must equal the record size on every row, failures included, because the poison fill
    // would otherwise show through.
    EXPECT_EQ(opened.info.cBytes, sizeof(OFSTRUCT));
    EXPECT_EQ(opened.info.nErrCode, row.error);
    // The full name as the caller spelled it.
    EXPECT_STREQ(opened.info.szPathName, row.path.c_str());
  }
  // None of the probes changed the file's content.
  EXPECT_EQ(support::ReadFile(file_), kBytes);
}

TEST_F(SeamFilesTest, OpenFileRefusesNamesLongerThanItsRecord) {
  // The record holds 127 characters and a NUL; a longer name fails even for an existing file.
  const std::size_t room = sizeof(OFSTRUCT::szPathName) - 1;
  // For example, if Scratch("") is L characters long, the name gets room - L characters, so the
  // full path is exactly room characters and fills the record with its NUL. too_long is one
  // character longer.
  const std::string fits = Scratch(std::string(room - Scratch("").size(), 'f'));
  const std::string too_long = Scratch(std::string(room + 1 - Scratch("").size(), 'g'));
  ASSERT_EQ(fits.size(), room);
  // Both files are made through support rather than the seam, so the long name exists even though
  // OpenFile will not take it.
  for (const std::string* path : {&fits, &too_long}) ASSERT_TRUE(support::WriteFile(*path, "x"));

  EXPECT_NE(Open(fits, kProbe).ret, HFILE_ERROR);
  EXPECT_EQ(Open(too_long, kProbe).ret, HFILE_ERROR);
  EXPECT_EQ(Open(too_long, OF_DELETE).ret, HFILE_ERROR);
  EXPECT_TRUE(support::FileExists(too_long));
  EXPECT_NE(Open(fits, OF_DELETE).ret, HFILE_ERROR);
  EXPECT_FALSE(support::FileExists(fits));
}

TEST_F(SeamFilesTest, OpenFileDeletes) {
  const Opened deleted = Open(file_, OF_DELETE);
  EXPECT_NE(deleted.ret, HFILE_ERROR);
  EXPECT_EQ(deleted.info.nErrCode, 0);
  EXPECT_FALSE(support::FileExists(file_));

  // A second delete of the same name fails with file not found, so success depends on the file
  // being there.
  const Opened again = Open(file_, OF_DELETE);
  EXPECT_EQ(again.ret, HFILE_ERROR);
  EXPECT_EQ(again.info.nErrCode, platform::ERROR_FILE_NOT_FOUND);

  // A folder is never deleted through OpenFile. The error is access denied, and the folder
  // survives.
  const Opened folder = Open(folder_, OF_DELETE);
  EXPECT_EQ(folder.ret, HFILE_ERROR);
  EXPECT_EQ(folder.info.nErrCode, platform::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(support::FolderExists(folder_));
}

TEST_F(SeamFilesTest, ReadOnlyFileCanBeOpenedAndCopiedButNotDeleted) {
  ASSERT_TRUE(support::MakeReadOnly(file_));
  EXPECT_NE(Open(file_, kProbe).ret, HFILE_ERROR);

  // OpenFile's delete style and DeleteFile both refuse the read-only file, and its bytes stay
  // intact.
  const Opened deleted = Open(file_, OF_DELETE);
  EXPECT_EQ(deleted.ret, HFILE_ERROR);
  EXPECT_EQ(deleted.info.nErrCode, platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::DeleteFile(file_.c_str()), 0);
  EXPECT_EQ(support::ReadFile(file_), kBytes);

  // The copy is read-only too.
  const std::string copy = Scratch("copy.txt");
  EXPECT_NE(platform::CopyFile(file_.c_str(), copy.c_str(), 0), 0);
  EXPECT_EQ(support::ReadFile(copy), kBytes);
  EXPECT_EQ(platform::DeleteFile(copy.c_str()), 0);
  EXPECT_TRUE(support::FileExists(copy));
}

TEST_F(SeamFilesTest, ReadOnlyFileIsNotWrittenOver) {
  const std::string target = Scratch("target.ini");
  ASSERT_TRUE(support::WriteFile(target, "[s]\r\nk=old\r\n"));
  ASSERT_TRUE(support::MakeReadOnly(target));
  // Both refusals and the unchanged content are folded into one condition, so a single divergence
  // note covers all three outcomes.
  const bool copy_refused = platform::CopyFile(file_.c_str(), target.c_str(), 0) == 0;
  const bool write_refused =
      platform::WritePrivateProfileString("s", "k", "new", target.c_str()) == 0;
  EXPECT_UNLESS_WINE_DIVERGES(
      copy_refused && write_refused && support::ReadFile(target) == "[s]\r\nk=old\r\n",
      "Wine running as root writes over a read-only file; Windows refuses");
}

TEST_F(SeamFilesTest, LockedFileCannotBeOpenedCopiedDeletedOrRead) {
  const std::string ini = Scratch("locked.ini");
  ASSERT_TRUE(support::WriteFile(ini, "[s]\r\nk=v\r\n"));
  const std::string copy = Scratch("copy.txt");
  // Both files are locked: file_ as the OpenFile, copy and delete target, and ini as the profile
  // file.
  for (const std::string* path : {&file_, &ini}) ASSERT_TRUE(support::LockFile(*path));

  // Even the quiet OF_EXIST style fails on a locked file, and with a sharing violation rather than
  // not found.
  for (UINT style : {kProbe, OF_EXIST, OF_DELETE}) {
    SCOPED_TRACE(style);
    const Opened opened = Open(file_, style);
    EXPECT_EQ(opened.ret, HFILE_ERROR);
    EXPECT_EQ(opened.info.nErrCode, platform::ERROR_SHARING_VIOLATION);
  }
  // A failed copy from a locked source leaves no partial destination.
  EXPECT_EQ(platform::CopyFile(file_.c_str(), copy.c_str(), 0), 0);
  EXPECT_FALSE(support::FileExists(copy));
  EXPECT_EQ(platform::CopyFile(ini.c_str(), file_.c_str(), 0), 0);  // locked at both ends
  EXPECT_EQ(platform::DeleteFile(file_.c_str()), 0);
  EXPECT_EQ(platform::WritePrivateProfileString("s", "k", "new", ini.c_str()), 0);
  char value[16];
  // The locked file cannot be read, so the default is copied and its length comes back: "default"
  // is 7 characters, hence 7.
  EXPECT_EQ(
      platform::GetPrivateProfileString("s", "k", "default", value, sizeof value, ini.c_str()), 7u);
  EXPECT_STREQ(value, "default");

  // Once let go, everything works again.
  for (const std::string* path : {&file_, &ini}) support::UnlockFile(*path);
  EXPECT_EQ(support::ReadFile(file_), kBytes);
  EXPECT_EQ(support::ReadFile(ini), "[s]\r\nk=v\r\n");
  EXPECT_NE(Open(file_, kProbe).ret, HFILE_ERROR);
  EXPECT_NE(platform::CopyFile(file_.c_str(), copy.c_str(), 0), 0);
  EXPECT_NE(platform::WritePrivateProfileString("s", "k", "new", ini.c_str()), 0);
  EXPECT_NE(platform::DeleteFile(file_.c_str()), 0);
}

TEST_F(SeamFilesTest, CopyFile) {
  const std::string other = Scratch("other.txt");
  const struct {
    const char* name;
    std::string source;
    std::string destination;
    int fail_if_exists;
    // This is written into other before the call. On a failed copy it is also the content the
    // destination must still hold. For the "onto itself" row the destination is file_, whose
    // content is kBytes.
    std::optional<std::string> destination_before;
    bool copied;
  } rows[] = {
      {"to a new file", file_, Scratch("new.txt"), 0, std::nullopt, true},
      {"over a file", file_, other, 0, "old", true},
      {"over a file in another case", file_, Scratch("OTHER.TXT"), 0, "old", true},
      {"over a file, refused", file_, other, 1, "old", false},
      {"missing source", Scratch("missing.txt"), other, 0, std::nullopt, false},
      {"missing destination folder", file_, Scratch("nodir\\new.txt"), 0, std::nullopt, false},
      {"folder as destination", file_, folder_, 0, std::nullopt, false},
      {"folder as source", folder_, other, 0, std::nullopt, false},
      {"onto itself", file_, file_, 0, kBytes, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // other is cleared on every row so an earlier row's copy cannot satisfy a later check. A
    // missing file is fine here, so the result is ignored.
    support::DeleteFile(other);
    if (row.destination_before) {
      ASSERT_TRUE(support::WriteFile(other, *row.destination_before));
    }
    EXPECT_EQ(
        platform::CopyFile(row.source.c_str(), row.destination.c_str(), row.fail_if_exists) != 0,
        row.copied);
    if (row.copied) {
      EXPECT_EQ(support::ReadFile(row.destination), kBytes);
    } else if (row.destination_before) {
      // The OTHER.TXT row reads back through the other-case name, so these checks also rely on
      // case-insensitive lookup.
      EXPECT_EQ(support::ReadFile(row.destination), row.destination_before);
    } else {
      EXPECT_FALSE(support::FileExists(row.destination));
    }
    // Checked after every row, including "onto itself", where source and destination are the same
    // file.
    EXPECT_EQ(support::ReadFile(file_), kBytes) << "the source is never harmed";
  }
}

TEST_F(SeamFilesTest, DeleteFile) {
  const struct {
    const char* name;
    std::string path;
  } refused[] = {
      {"missing file", Scratch("missing.txt")},
      {"missing folder", Scratch("nodir\\x.txt")},
      {"folder", folder_},
      {"empty name", ""},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::DeleteFile(row.path.c_str()), 0);
  }
  EXPECT_TRUE(support::FolderExists(folder_));
  // An upper-case spelling deletes the lower-case file on disk.
  EXPECT_NE(platform::DeleteFile(Scratch("EXIST.TXT").c_str()), 0);
  EXPECT_FALSE(support::FileExists(file_));
}

TEST_F(SeamFilesTest, CreateDirectoryMakesOneLevel) {
  const std::string made = Scratch("made");
  EXPECT_NE(platform::CreateDirectory(made.c_str(), nullptr), 0);
  EXPECT_TRUE(support::FolderExists(made));
  // A trailing backslash is accepted, but only one new level is made under an existing parent.
  EXPECT_NE(platform::CreateDirectory((made + "\\with backslash\\").c_str(), nullptr), 0);
  EXPECT_TRUE(support::FolderExists(made + "\\with backslash"));

  const struct {
    const char* name;
    std::string path;
  } refused[] = {
      {"folder exists", made},
      {"folder exists, other case", Scratch("MADE")},
      {"a file of that name", file_},
      {"parent missing", Scratch("nodir\\child")},
      {"the drive's root", "C:\\"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::CreateDirectory(row.path.c_str(), nullptr), 0);
  }
  // The refused "parent missing" call did not create the parent as a side effect.
  EXPECT_FALSE(support::FolderExists(Scratch("nodir")));
  // Trying to make a folder with the file's name left the file's bytes alone.
  EXPECT_EQ(support::ReadFile(file_), kBytes);
}

TEST_F(SeamFilesTest, RemoveDirectoryNeedsAnEmptyFolder) {
  // A folder that still holds inside.txt is refused, and its content stays.
  EXPECT_EQ(platform::RemoveDirectory(folder_.c_str()), 0);
  EXPECT_TRUE(support::FileExists(folder_ + "\\inside.txt"));
  EXPECT_EQ(platform::RemoveDirectory(file_.c_str()), 0);
  EXPECT_TRUE(support::FileExists(file_));
  EXPECT_EQ(platform::RemoveDirectory(Scratch("missing").c_str()), 0);

  ASSERT_TRUE(support::DeleteFile(folder_ + "\\inside.txt"));
  // Once the folder is empty, an upper-case spelling removes it.
  EXPECT_NE(platform::RemoveDirectory(Scratch("SUB").c_str()), 0);
  EXPECT_FALSE(support::FolderExists(folder_));
}

TEST_F(SeamFilesTest, SetErrorModeReturnsThePreviousMode) {
  constexpr UINT kQuiet = platform::SEM_FAILCRITICALERRORS | platform::SEM_NOOPENFILEERRORBOX;
  // The first call installs kQuiet and returns the mode before it. The second restores that mode
  // and returns kQuiet. The third returns before, because before is already in place. The test
  // therefore ends with the mode it found.
  const UINT before = platform::SetErrorMode(kQuiet);
  EXPECT_EQ(platform::SetErrorMode(before), kQuiet);
  EXPECT_EQ(platform::SetErrorMode(before), before);
}

TEST_F(SeamFilesTest, FindFirstFileTellsWhetherAnEntryExists) {
  const struct {
    const char* name;
    std::string path;
    // This is the entry's own name as stored on disk, not the pattern or the spelling passed in.
    const char* found;  // the entry's name, or null when nothing is found
    bool folder;
    // For files this is kBytes' length without its terminating NUL, or 1 for inside.txt, which
    // holds "x".
    DWORD size;
  } rows[] = {
      {"file", file_, "exist.txt", false, sizeof kBytes - 1},
      {"file in another case: the name on disk", Scratch("EXIST.TXT"), "exist.txt", false,
       sizeof kBytes - 1},
      {"folder", folder_, "sub", true, 0},
      {"pattern", Scratch("sub\\*.txt"), "inside.txt", false, 1},
      {"missing file", Scratch("missing.txt"), nullptr, false, 0},
      {"missing folder", Scratch("nodir\\x.txt"), nullptr, false, 0},
      {"folder with a trailing backslash", folder_ + "\\", nullptr, false, 0},
      {"the drive's root", "C:\\", nullptr, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::WIN32_FIND_DATA data;
    // Poisoned so that the name, attribute and size checks cannot pass on bytes left in memory.
    std::memset(&data, kPoison, sizeof data);
    const platform::HANDLE find = platform::FindFirstFile(row.path.c_str(), &data);
    // With no handle there is nothing to close, so the row ends here.
    if (row.found == nullptr) {
      EXPECT_EQ(find, platform::INVALID_HANDLE_VALUE);
      continue;
    }
    // ASSERT stops the test on a failed find, so the fields of data are never read in that case.
    ASSERT_NE(find, platform::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, row.found);
    EXPECT_EQ((data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0, row.folder);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, row.size);
    EXPECT_NE(platform::FindClose(find), 0);
  }
  // Closing INVALID_HANDLE_VALUE is refused rather than ignored.
  EXPECT_EQ(platform::FindClose(platform::INVALID_HANDLE_VALUE), 0);
}

TEST_F(SeamFilesTest, ModuleFileNameIsTheHostsFullPath) {
  constexpr DWORD kRoom = 1024;
  std::string full(kRoom, kPoison);
  const DWORD length = platform::GetModuleFileName(nullptr, full.data(), kRoom);
  ASSERT_GT(length, 3u);
  ASSERT_LT(length, kRoom);
  EXPECT_EQ(full[length], '\0');
  full.resize(length);
  EXPECT_EQ(full.find('\0'), std::string::npos);
  EXPECT_EQ(full.substr(1, 2), ":\\");
  // The last backslash lies beyond position 2, so the host sits in a folder below the drive's
  // root, not directly in it.
  EXPECT_GT(full.rfind('\\'), 2u);

  // Cut to the buffer: the size comes back. Windows (Vista on) ends the text with a NUL; Wine
  // fills the buffer with characters instead.
  for (DWORD n : {DWORD{5}, length}) {
    SCOPED_TRACE(n);
    std::string buffer(n + kGuard, kPoison);
    // A cut name returns n itself. With n = length, the buffer has no room for the NUL, so that
    // case is cut too.
    EXPECT_EQ(platform::GetModuleFileName(nullptr, buffer.data(), n), n);
    EXPECT_EQ(buffer.substr(0, n - 1), full.substr(0, n - 1));
    EXPECT_UNLESS_WINE_DIVERGES(buffer[n - 1] == '\0',
                                "Wine fills a cut name's last byte with a character, not a NUL");
    EXPECT_EQ(Show(buffer.substr(n)), Show(std::string(kGuard, kPoison)));
  }
  std::string exact(length + 1, kPoison);
  // One more byte than the name holds leaves room for the NUL. The return is then the length
  // without it.
  EXPECT_EQ(platform::GetModuleFileName(nullptr, exact.data(), length + 1), length);
  EXPECT_EQ(exact, full + '\0');
}

TEST_F(SeamFilesTest, WritePrivateProfileString) {
  const std::string created = Scratch("created.ini");
  EXPECT_NE(platform::WritePrivateProfileString("Sec", "Key", "Val", created.c_str()), 0);
  // A new file gets the section header and then the key, each line ended by CR LF.
  EXPECT_EQ(support::ReadFile(created), "[Sec]\r\nKey=Val\r\n");

  // An existing file keeps its other sections; the new value is read back at once.
  const std::string existing = Scratch("existing.ini");
  ASSERT_TRUE(support::WriteFile(existing, "[Other]\r\na=1\r\n[Sec]\r\nKey=old\r\n"));
  char value[16];
  // The old value's length, 3 for "old", confirms the section was read before it is written.
  ASSERT_EQ(platform::GetPrivateProfileString("Sec", "Key", "", value, sizeof value,
                                              existing.c_str()),
            3u);
  EXPECT_NE(platform::WritePrivateProfileString("Sec", "Key", "Val", existing.c_str()), 0);
  EXPECT_EQ(support::ReadFile(existing), "[Other]\r\na=1\r\n[Sec]\r\nKey=Val\r\n");
  // The new value is seen by the next read, with no separate flush.
  EXPECT_EQ(platform::GetPrivateProfileString("Sec", "Key", "", value, sizeof value,
                                              existing.c_str()),
            3u);
  EXPECT_STREQ(value, "Val");

  const std::string missing_folder = Scratch("nodir\\x.ini");
  EXPECT_EQ(platform::WritePrivateProfileString("Sec", "Key", "Val", missing_folder.c_str()), 0);
  EXPECT_FALSE(support::FolderExists(Scratch("nodir")));
  // A folder's name cannot serve as a profile file. The call fails and the folder stays.
  EXPECT_EQ(platform::WritePrivateProfileString("Sec", "Key", "Val", folder_.c_str()), 0);
  EXPECT_TRUE(support::FolderExists(folder_));
}

TEST_F(SeamFilesTest, WriteProfileStringGoesToWinIniInTheWindowsFolder) {
  // WIN.INI outlives the test under Wine: a section of the tests' own, removed again.
  constexpr char kSection[] = "ArdentixSeamFiles";
  const std::string win_ini = support::WindowsDir() + "\\WIN.INI";
  // A null key removes the whole section, clearing anything an earlier run left behind. The result
  // is ignored because the section may not exist.
  platform::WriteProfileString(kSection, nullptr, nullptr);

  EXPECT_NE(platform::WriteProfileString(kSection, "Key", "Val"), 0);
  const std::optional<std::string> bytes = support::ReadFile(win_ini);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_NE(bytes->find("[ArdentixSeamFiles]\r\nKey=Val\r\n"), std::string::npos) << *bytes;
  // A bare "win.ini" and the full path in the Windows folder must reach the same file. Reading
  // with "key" in lower case shows key lookup ignores case.
  for (const std::string& file : {std::string("win.ini"), win_ini}) {
    SCOPED_TRACE(file);
    char value[16];
    EXPECT_EQ(platform::GetPrivateProfileString(kSection, "key", "", value, sizeof value,
                                                file.c_str()),
              3u);
    EXPECT_STREQ(value, "Val");
  }

  // Removing the section again leaves WIN.INI as the test found it. The read after returns 0, the
  // length of the empty default.
  EXPECT_NE(platform::WriteProfileString(kSection, nullptr, nullptr), 0);
  char value[16];
  EXPECT_EQ(platform::GetPrivateProfileString(kSection, "Key", "", value, sizeof value, "win.ini"),
            0u);
}

// ---------------------------------------------------------------------------------------------
// Only the model machine can show these: where its files live on the host, and its faults.

#ifndef _WIN32

std::string ReadHost(const std::string& host) {
  // Reads the host file's bytes directly, without going through the seam.
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SeamFilesTest, NothingOutsideTheMachinesDriveIsReached_EmulatedOnly) {
  namespace fs = std::filesystem;
  const std::string root = emu::HostRoot();
  // A file beside drive C: on the host, and a link in the scratch folder that leads to it.
  const std::string outside = root + "/outside.txt";
  std::ofstream(outside, std::ios::binary) << "outside";
  // This is the link's host location inside the scratch folder. It points at root, so following it
  // would leave drive C:.
  const std::string link = *emu::HostPath(Scratch("link"));
  fs::create_directory_symlink(root, link);
  // Lists the host root's entries, so anything created beside drive C: shows up when the two sets
  // are compared.
  auto host_entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().string());
    return names;
  };
  const std::set<std::string> before = host_entries();

  const std::string paths[] = {
      "C:\\..\\outside.txt",           Scratch("..\\..\\..\\outside.txt"),
      Scratch("link\\outside.txt"),    "D:\\outside.txt",
      "\\\\server\\share\\outside.txt", "\\\\?\\C:\\outside.txt",
      "NUL",                           Scratch("CON"),
      "outside.txt",                   "C:outside.txt",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    OFSTRUCT info;
    // Only the return values are checked here, so info is not poisoned.
    EXPECT_EQ(platform::OpenFile(path.c_str(), &info, kProbe), HFILE_ERROR);
    EXPECT_EQ(platform::OpenFile(path.c_str(), &info, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(platform::DeleteFile(path.c_str()), 0);
    EXPECT_EQ(platform::CopyFile(path.c_str(), Scratch("copy.txt").c_str(), 0), 0);
    platform::WIN32_FIND_DATA data;
    EXPECT_EQ(platform::FindFirstFile(path.c_str(), &data), platform::INVALID_HANDLE_VALUE);
  }
  EXPECT_FALSE(support::FileExists(Scratch("copy.txt")));
  EXPECT_EQ(platform::RemoveDirectory(Scratch("link").c_str()), 0);
  // Writes land on drive C: when anywhere.
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    platform::CopyFile(file_.c_str(), path.c_str(), 0);
    platform::WritePrivateProfileString("s", "k", "v", path.c_str());
    platform::CreateDirectory((path + "-folder").c_str(), nullptr);
  }
  EXPECT_EQ(host_entries(), before);
  EXPECT_EQ(ReadHost(outside), "outside");
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(SeamFilesTest, FileSnapshotListsFoldersAndFilesInTheirCase_EmulatedOnly) {
  // The snapshot maps each path to its content, with nullopt for a folder.
  const std::map<std::string, std::optional<std::string>> before = emu::FileSnapshot();
  EXPECT_EQ(before.at("C:\\ardentix-tests"), std::nullopt);
  EXPECT_EQ(before.at("C:\\ardentix-tests\\exist.txt"), kBytes);
  EXPECT_EQ(before.at("C:\\WINDOWS\\SYSTEM"), std::nullopt);
  for (const auto& [path, content] : before) {
    EXPECT_TRUE(path.starts_with("C:\\")) << path;
  }

  // The folder is created as "New Folder", then written into through two other spellings. The
  // expected keys keep the case each entry was made with.
  ASSERT_NE(platform::CreateDirectory(Scratch("New Folder").c_str(), nullptr), 0);
  const std::string made = Scratch("new folder\\Made.ini");
  ASSERT_NE(platform::WritePrivateProfileString("s", "k", "v", made.c_str()), 0);
  ASSERT_NE(platform::CopyFile(file_.c_str(), Scratch("NEW FOLDER\\Copy.TXT").c_str(), 0), 0);
  std::map<std::string, std::optional<std::string>> expected = before;
  expected["C:\\ardentix-tests\\New Folder"] = std::nullopt;
  expected["C:\\ardentix-tests\\New Folder\\Made.ini"] = "[s]\r\nk=v\r\n";
  expected["C:\\ardentix-tests\\New Folder\\Copy.TXT"] = kBytes;
  // Exact equality shows the three calls added only these entries and changed nothing else.
  EXPECT_EQ(emu::FileSnapshot(), expected);
}

TEST_F(SeamFilesTest, FindCloseKnowsItsHandles_EmulatedOnly) {
  platform::WIN32_FIND_DATA data;
  const platform::HANDLE find = platform::FindFirstFile(file_.c_str(), &data);
  ASSERT_NE(find, platform::INVALID_HANDLE_VALUE);
  EXPECT_NE(platform::FindClose(find), 0);
  // A handle already closed is refused on a second close, as is a null handle.
  EXPECT_EQ(platform::FindClose(find), 0);
  EXPECT_EQ(platform::FindClose(nullptr), 0);
}

// Each operation, failed once by a fault: it reports failure and nothing changes; the next call
// does its work.
TEST_F(SeamFilesTest, FaultsFailWithoutTouchingAnything_EmulatedOnly) {
  const std::string empty = Scratch("empty");
  const std::string ini = Scratch("x.ini");
  const struct {
    const char* operation;
    // Each call runs twice, once under the fault and once without it, so every call must be able
    // to succeed on a fresh machine.
    std::function<bool()> call;  // true when it succeeded
  } rows[] = {
      {"WritePrivateProfileString",
       [&] { return platform::WritePrivateProfileString("s", "k", "v", ini.c_str()) != 0; }},
      {"WriteProfileString", [] { return platform::WriteProfileString("s", "k", "v") != 0; }},
      {"OpenFile",
       [&] {
         OFSTRUCT info;
         const HFILE ret = platform::OpenFile(file_.c_str(), &info, OF_DELETE);
         // Under the fault, nErrCode carries the injected error code. On success it is 0.
         EXPECT_EQ(info.nErrCode, ret == HFILE_ERROR ? platform::ERROR_ACCESS_DENIED : 0);
         return ret != HFILE_ERROR;
       }},
      {"CopyFile",
       [&] { return platform::CopyFile(file_.c_str(), Scratch("copy.txt").c_str(), 0) != 0; }},
      {"DeleteFile", [&] { return platform::DeleteFile(file_.c_str()) != 0; }},
      {"CreateDirectory",
       [&] { return platform::CreateDirectory(Scratch("made").c_str(), nullptr) != 0; }},
      {"RemoveDirectory", [&] { return platform::RemoveDirectory(empty.c_str()) != 0; }},
      {"SetErrorMode",
       [] {
         platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
         // Success is judged by the mode the machine holds rather than by the return value, so a
         // failed call must leave the mode unchanged.
         return emu::ErrorMode() == platform::SEM_FAILCRITICALERRORS;
       }},
      {"FindFirstFile",
       [&] {
         platform::WIN32_FIND_DATA data;
         const platform::HANDLE find = platform::FindFirstFile(file_.c_str(), &data);
         if (find == platform::INVALID_HANDLE_VALUE) return false;
         EXPECT_NE(platform::FindClose(find), 0);
         return true;
       }},
      {"GetModuleFileName",
       [] {
         char name[platform::kMaxPath];
         return platform::GetModuleFileName(nullptr, name, sizeof name) != 0;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    // Each row starts from a fresh machine. file_ and the empty folder are then recreated, so
    // every row sees the same files.
    support::FreshMachine();
    ASSERT_TRUE(support::WriteFile(file_, kBytes));
    ASSERT_TRUE(support::MakeFolder(empty));
    const auto before = emu::FileSnapshot();
    emu::FailCall(row.operation, 1, platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(row.call());
    // The failed call changed no file or folder.
    EXPECT_EQ(emu::FileSnapshot(), before);
    // The error mode is still 0. For the SetErrorMode row this shows the failed call changed
    // nothing.
    EXPECT_EQ(emu::ErrorMode(), 0u);
    // The failed call is still counted, once.
    EXPECT_EQ(emu::CallCount(row.operation), 1);
    // The same call succeeds straight after, so the fault does not outlast its one failure.
    EXPECT_TRUE(row.call());
  }

  // A failed FindClose keeps the search open.
  platform::WIN32_FIND_DATA data;
  const platform::HANDLE find = platform::FindFirstFile(file_.c_str(), &data);
  emu::FailCall("FindClose", 1, platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::FindClose(find), 0);
  // The search stayed open through the failed close, so a second close succeeds.
  EXPECT_NE(platform::FindClose(find), 0);
}

#else
// Windows builds skip the emulated-only tests above and compile this block instead, with the
// reason given as text.
EMULATION_ONLY_BLOCK(FilesOnTheHost,
                     "where the model's files live on the host, its file snapshot, handle "
                     "counts and faults")
#endif

}  // namespace
