// Folder codes: which bytes are codes, and what each row answers.
#include <cstring>
#include <string>

#include "regscript/regscript.h"
#include "support/poison.h"
#include "support/registry_helpers.h"
#include "support/support.h"

#ifndef _WIN32
#include "platform/emulated/machine.h"
#endif

namespace {

constexpr char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

class GetFolderTest : public support::MachineTest {};

std::string Call(int code, int* result) {
  char path[regscript::kPathBufferSize];
  std::memset(path, support::kPoisonByte, sizeof path);
  *result = regscript::GetFolder(code, path);
  if (*result == 0) {
    for (unsigned char byte : path) EXPECT_EQ(byte, support::kPoisonByte) << "buffer written for a failure";
    return {};
  }
  EXPECT_NE(std::memchr(path, '\0', sizeof path), nullptr);
  return path;
}

TEST_F(GetFolderTest, BytesThatAreNoCodeLeaveTheBufferAlone) {
  int result = 1;
  for (int code : {int{'0'}, int{'4'}, int{'@'}, int{'G'}, int{'g'}, int{' '}, int{':'}, int{'`'},
                   int{'z'}, 0, 0x80, 0xFF, 0x100 | '0'}) {
    SCOPED_TRACE(code);
    Call(code, &result);
    EXPECT_EQ(result, 0);
  }
}

// Each code answers with its own folder. On the model every folder has a distinct configured path,
// so an answer taken from another row fails; under Wine the expected path is read through the
// system's own calls for that folder.
TEST_F(GetFolderTest, EachCodeGivesItsOwnFolderInEitherCase) {
  constexpr int kNotAShellFolder = -1;
  const struct {
    char code;
    int csidl;
    const char* model;  // the path on a model machine with its default folders
  } rows[] = {
      {'1', kNotAShellFolder, "C:\\WINDOWS"},
      {'2', kNotAShellFolder, "C:\\WINDOWS\\SYSTEM"},
      {'3', kNotAShellFolder, "C:\\WINDOWS\\SYSTEM"},
      {'5', platform::CSIDL_DESKTOP, "C:\\WINDOWS\\Desktop"},
      {'6', platform::CSIDL_STARTMENU, "C:\\WINDOWS\\Start Menu"},
      {'7', platform::CSIDL_PROGRAMS, "C:\\WINDOWS\\Start Menu\\Programs"},
      {'8', platform::CSIDL_STARTUP, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {'9', platform::CSIDL_FONTS, "C:\\WINDOWS\\FONTS"},
      {'A', platform::CSIDL_PERSONAL, "C:\\My Documents"},
      {'C', platform::CSIDL_SENDTO, "C:\\WINDOWS\\SendTo"},
      {'D', platform::CSIDL_TEMPLATES, "C:\\WINDOWS\\ShellNew"},
      {'E', platform::CSIDL_RECENT, "C:\\WINDOWS\\Recent"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    std::string expected = row.model;
    if (!support::IsEmulated()) {
      expected = row.csidl != kNotAShellFolder ? support::SpecialFolderPath(row.csidl)
                 : row.code == '1'             ? support::WindowsDir()
                                               : support::SystemDir();
      ASSERT_FALSE(expected.empty());
    }
    int result = 0;
    EXPECT_EQ(Call(row.code, &result), expected);
    EXPECT_EQ(result, 1);
    if (row.code >= 'A') {
      EXPECT_EQ(Call(row.code - 'A' + 'a', &result), expected);
      EXPECT_EQ(result, 1);
    }
  }
}

TEST_F(GetFolderTest, OnlyTheLowByteOfTheCodeCounts) {
  int result = 0;
  const std::string plain = Call('1', &result);
  EXPECT_EQ(Call(0x7FFFFF00 | '1', &result), plain);
  EXPECT_EQ(result, 1);
  Call(0x100 | '4', &result);
  EXPECT_EQ(result, 0);
}

#ifndef _WIN32
// A Windows or system folder query that fails, or whose path does not fit, writes nothing: there
// is no path to answer with.
TEST_F(GetFolderTest, WindowsAndSystemFoldersThatCannotBeHadGiveZero_EmulatedOnly) {
  const std::pair<char, const char*> rows[] = {
      {'1', "GetWindowsDirectory"}, {'2', "GetSystemDirectory"}, {'3', "GetSystemDirectory"}};
  int result = 0;
  for (const auto& [code, operation] : rows) {
    SCOPED_TRACE(code);
    emu::FailCall(operation, 1, platform::ERROR_ACCESS_DENIED);
    Call(code, &result);
    EXPECT_EQ(result, 0);
    Call(code, &result);
    EXPECT_EQ(result, 1);
  }

  // 259 characters and the NUL fill the buffer; one more does not fit.
  for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
    SCOPED_TRACE(length);
    emu::Config config = emu::CurrentConfig();
    config.windows_dir = "C:\\" + std::string(128, 'w') + "\\" + std::string(length - 132, 'x');
    config.system_dir = config.windows_dir;
    std::string error;
    ASSERT_TRUE(emu::Boot(emu::HostRoot(), config, &error)) << error;
    EXPECT_EQ(Call('1', &result), length == 259 ? config.windows_dir : "");
    EXPECT_EQ(result, length == 259 ? 1 : 0);
    EXPECT_EQ(Call('2', &result), length == 259 ? config.system_dir : "");
    EXPECT_EQ(result, length == 259 ? 1 : 0);
  }
}
#else
EMULATION_ONLY_BLOCK(GetFolderFailures, "folder queries made to fail need the model's faults")
#endif

// The model's temporary folder is C:\\WINDOWS\\TEMP\\; under Wine the system's answer is whatever
// its prefix holds, and the folder comes back with one backslash less than that answer.
TEST_F(GetFolderTest, TemporaryFolderLosesOneTrailingBackslash) {
  int result = 0;
  const std::string folder = Call('F', &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Call('f', &result), folder);
  if (support::IsEmulated()) {
    EXPECT_EQ(folder, "C:\\WINDOWS\\TEMP");
  } else {
    char temp[regscript::kPathBufferSize];
    ASSERT_GT(platform::GetTempPath(sizeof temp, temp), 0u);
    EXPECT_EQ(folder + "\\", temp);
  }
}

TEST_F(GetFolderTest, ProgramFilesComesFromTheRegistryAsStored) {
  const auto saved =
      support::ReadValue(platform::HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir");
  ASSERT_TRUE(saved.has_value());
  int result = 0;
  EXPECT_EQ(Call('B', &result) + std::string(1, '\0'), saved->data);
  EXPECT_EQ(Call('b', &result) + std::string(1, '\0'), saved->data);

  struct Row {
    const char* name;
    support::StoredValue stored;
    int result;
    std::string path;
  } rows[] = {
      {"trailing backslash kept", support::Sz("D:\\Apps\\"), 1, "D:\\Apps\\"},
      {"259 characters fit", support::Sz(std::string(259, 'p')), 1, std::string(259, 'p')},
      {"260 characters do not", support::Sz(std::string(260, 'p')), 0, ""},
      {"stored without its NUL", {platform::REG_SZ, "D:\\Bare"}, 1, "D:\\Bare"},
      {"260 bytes and no NUL", {platform::REG_SZ, std::string(260, 'q')}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(support::PutValue(platform::HKEY_LOCAL_MACHINE, kCurrentVersion,
                                  "ProgramFilesDir", row.stored));
    EXPECT_EQ(Call('B', &result), row.path);
    EXPECT_EQ(result, row.result);
  }

  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE, kCurrentVersion, &key), 0);
  EXPECT_EQ(platform::RegDeleteValue(key, "ProgramFilesDir"), 0);
  platform::RegCloseKey(key);
  Call('B', &result);
  EXPECT_EQ(result, 0) << "missing value";
  ASSERT_TRUE(support::PutValue(platform::HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir",
                                *saved));
}

}  // namespace
