// What only the model machine has: handle counting, faults, saving and opening, configured
// folders and the boundary between the machine's files and the rest of the host.
#include "platform/emulated/machine.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emulated/errors.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/temporary_machine.h"
#include "platform/platform.h"
#include "regscript/regscript.h"
#include "support/poison.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::LONG;

// Key path used by every test below; it is relative to whichever root a call passes, so the same
// text names keys under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
constexpr char kKey[] = "Software\\ArdentixTests";

// A host folder of its own, removed at the end; the suite's machine comes back afterwards.
class MachineHostFolderTest : public support::MachineTest {
 protected:
  // The base set-up runs first so the suite's machine is current before the test's own folder is
  // made; an ASSERT failure here stops the test before folder_ is used.
  void SetUp() override {
    MachineTest::SetUp();
    host_folder_ = std::make_unique<emu::TemporaryMachine>("machine");
    ASSERT_TRUE(host_folder_->ok()) << host_folder_->error();
    folder_ = host_folder_->folder();
  }
  // FreshMachine runs before the folder is released, so a machine a test booted or opened from
  // folder_ is replaced before reset() removes that folder.
  void TearDown() override {
    support::FreshMachine();
    host_folder_.reset();
    MachineTest::TearDown();
  }

  // Reads a file under folder_ byte for byte, so CRLF line ends survive; a file that cannot be
  // opened gives an empty string.
  std::string HostText(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the next line reads it; trunc replaces any earlier content.
  void PutHostText(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
  }

  // Owns the folder; resetting it in TearDown is what removes the folder from the host.
  std::unique_ptr<emu::TemporaryMachine> host_folder_;  // a machine folder of the test's own
  std::string folder_;
};

// ---------------------------------------------------------------------------------------------

class MachineHandleTest : public support::MachineTest {};

// Each successful create or open adds one to the count and each close removes one; the count
// starts at zero because the suite gives every test a fresh machine.
TEST_F(MachineHandleTest, OpenHandlesAreCounted) {
  ASSERT_EQ(emu::OpenKeyHandles(), 0);
  HKEY created = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, kKey, &created), 0);
  EXPECT_EQ(emu::OpenKeyHandles(), 1);
  HKEY opened = nullptr;
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, kKey, &opened), 0);
  EXPECT_EQ(emu::OpenKeyHandles(), 2);

  // The same handle back, a failed open and predefined keys add nothing.
  HKEY same = nullptr;
  // An empty subkey gives back the very handle passed in, not a new one: the count stays 2, and
  // once `same` is closed, closing `opened` finds it already gone.
  ASSERT_EQ(platform::RegOpenKey(opened, "", &same), 0);
  HKEY missing = nullptr;
  // The failed open returns status 2 and hands out no handle to count.
  EXPECT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, "Software\\NoSuchKey", &missing), 2);
  HKEY root = nullptr;
  // A null subkey on a predefined root gives that root back, and closing a predefined key succeeds
  // without touching the count.
  ASSERT_EQ(platform::RegOpenKey(HKEY_LOCAL_MACHINE, nullptr, &root), 0);
  EXPECT_EQ(platform::RegCloseKey(HKEY_LOCAL_MACHINE), 0);
  EXPECT_EQ(emu::OpenKeyHandles(), 2);
  // The support helper reads the same counter as the emulator.
  EXPECT_EQ(support::OpenKeyHandles(), 2);

  // A deleted key's handle stays open until it is closed.
  EXPECT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, kKey), 0);
  // Deleting the key does not close the two handles that still refer to it.
  EXPECT_EQ(emu::OpenKeyHandles(), 2);
  EXPECT_EQ(platform::RegCloseKey(created), 0);
  EXPECT_EQ(emu::OpenKeyHandles(), 1);
  EXPECT_EQ(platform::RegCloseKey(same), 0);
  EXPECT_EQ(emu::OpenKeyHandles(), 0);
  // `opened` was released by closing `same`, so this second close is refused and the count stays
  // at zero rather than going negative.
  EXPECT_EQ(platform::RegCloseKey(opened), platform::ERROR_INVALID_HANDLE);
  EXPECT_EQ(emu::OpenKeyHandles(), 0);
}

// Handle values come from a sequence that is never rewound, so a closed handle cannot alias one
// created later.
TEST_F(MachineHandleTest, HandleNumbersAreNotReused) {
  // A stale handle must not reach a key opened later.
  HKEY first = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, kKey, &first), 0);
  ASSERT_EQ(platform::RegCloseKey(first), 0);
  HKEY second = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, kKey, &second), 0);
  EXPECT_NE(second, first);
  // A REG_DWORD of 1 in four little-endian bytes.
  const BYTE one[4] = {1, 0, 0, 0};
  // The write through the stale handle must be refused instead of landing in the key `second` now
  // refers to.
  EXPECT_EQ(platform::RegSetValueEx(first, "v", 0, platform::REG_DWORD, one, 4),
            platform::ERROR_INVALID_HANDLE);
  EXPECT_EQ(platform::RegCloseKey(second), 0);
}

// ---------------------------------------------------------------------------------------------

class MachineFaultTest : public support::MachineTest {};

// Each operation fails once with the planted error and leaves the machine as it was; the same
// call then succeeds.
TEST_F(MachineFaultTest, PlantedFailureTouchesNothing) {
  // key_path is created fresh for every row below, while new_path lies two levels under a key that
  // does not yet exist, so creating it makes both levels.
  const std::string key_path = std::string(kKey) + "\\present";
  const std::string new_path = std::string(kKey) + "\\new\\deeper";
  // One row per operation: the name FailCall knows it by, the error to plant, a call that runs it
  // once, and whether its successful run alters the snapshot.
  const struct {
    const char* operation;
    LONG error;
    std::function<LONG()> call;
    bool changes;  // whether the successful call changes the registry
  } rows[] = {
      {"RegCreateKey", platform::ERROR_ACCESS_DENIED,
       [&] {
         // A non-null sentinel, so a failed call that writes anything to the out-parameter, even
         // nullptr, is caught.
         HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{0x5A5A});
         const LONG status = platform::RegCreateKey(HKEY_CURRENT_USER, new_path.c_str(), &key);
         // A successful run closes its handle so the handle count is balanced again before the
         // next row.
         if (status == 0) {
           platform::RegCloseKey(key);
         } else {
           EXPECT_EQ(key, reinterpret_cast<HKEY>(std::uintptr_t{0x5A5A})) << "handle written";
         }
         return status;
       },
       true},
      {"RegOpenKey", platform::ERROR_NOT_ENOUGH_MEMORY,
       [&] {
         HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{0x5A5A});
         const LONG status = platform::RegOpenKey(HKEY_CURRENT_USER, key_path.c_str(), &key);
         if (status == 0) {
           platform::RegCloseKey(key);
         } else {
           EXPECT_EQ(key, reinterpret_cast<HKEY>(std::uintptr_t{0x5A5A})) << "handle written";
         }
         return status;
       },
       false},
      {"RegSetValue", platform::ERROR_ACCESS_DENIED,
       [&] {
         // Setting a value under the missing path creates that path too, which is why the row
         // counts it as changing the registry.
         return platform::RegSetValue(HKEY_CURRENT_USER, new_path.c_str(), platform::REG_SZ, "text",
                                      0);
       },
       true},
      {"RegSetValueEx", platform::ERROR_ACCESS_DENIED,
       [&] {
         // The open is a different operation from the one planted, so it succeeds; the handle is
         // closed inside the lambda so the count check after a failed call still sees zero.
         HKEY key = nullptr;
         platform::RegOpenKey(HKEY_CURRENT_USER, key_path.c_str(), &key);
         // Eight bytes: the seven letters of "changed" and their terminating NUL.
         const LONG status = platform::RegSetValueEx(key, "v", 0, platform::REG_SZ,
                                                     reinterpret_cast<const BYTE*>("changed"), 8);
         platform::RegCloseKey(key);
         return status;
       },
       true},
      {"RegDeleteValue", platform::ERROR_ACCESS_DENIED,
       [&] {
         HKEY key = nullptr;
         platform::RegOpenKey(HKEY_CURRENT_USER, key_path.c_str(), &key);
         const LONG status = platform::RegDeleteValue(key, "v");
         platform::RegCloseKey(key);
         return status;
       },
       true},
      {"RegDeleteKey", platform::ERROR_ACCESS_DENIED,
       [&] { return platform::RegDeleteKey(HKEY_CURRENT_USER, key_path.c_str()); }, true},
  };
  // Each row starts from a fresh machine holding only key_path with its value "v", so one row's
  // success cannot affect the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    support::FreshMachine();
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, key_path, "v", support::Sz("kept")));
    const std::vector<winrules::regfile::Key> before = emu::RegistrySnapshot();

    // The count of 1 makes the very next call of that operation fail with the row's error.
    emu::FailCall(row.operation, 1, row.error);
    EXPECT_EQ(row.call(), row.error);
    // A failed call must leave every key and value as it found them.
    EXPECT_EQ(emu::RegistrySnapshot(), before);
    EXPECT_EQ(emu::OpenKeyHandles(), 0);
    // Without the persistent flag the planted failure is used up, so an identical second call
    // succeeds.
    EXPECT_EQ(row.call(), 0) << "the fault fires once";
    // RegOpenKey is the only row whose success leaves the snapshot as it was.
    EXPECT_EQ(emu::RegistrySnapshot() != before, row.changes);
  }
}

TEST_F(MachineFaultTest, CallsAreCountedFromWhenTheFaultIsPlanted) {
  // Queries a value that never exists under the root, asking only for its size, so without a
  // planted failure the answer is always ERROR_FILE_NOT_FOUND.
  auto query = [] {
    DWORD size = 0;
    return platform::RegQueryValueEx(HKEY_LOCAL_MACHINE, "missing", nullptr, nullptr, nullptr,
                                     &size);
  };
  // Clearing resets the call counts as well as the planted failures, so counting starts from zero
  // here.
  emu::ClearFaults();
  EXPECT_EQ(emu::CallCount("RegQueryValueEx"), 0);
  EXPECT_EQ(query(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(query(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(emu::CallCount("RegQueryValueEx"), 2);

  // The 2nd call from now is the 4th in all; only it fails.
  emu::FailCall("RegQueryValueEx", 2, platform::ERROR_NOACCESS);
  EXPECT_EQ(query(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(query(), platform::ERROR_NOACCESS);
  EXPECT_EQ(query(), platform::ERROR_FILE_NOT_FOUND);
  // Two calls before the failure was planted plus three after make five.
  EXPECT_EQ(emu::CallCount("RegQueryValueEx"), 5);

  // A persistent one keeps failing; other operations are not affected.
  emu::FailCall("RegQueryValueEx", 1, platform::ERROR_ACCESS_DENIED, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(query(), platform::ERROR_ACCESS_DENIED);
  HKEY key = nullptr;
  EXPECT_EQ(platform::RegOpenKey(HKEY_LOCAL_MACHINE, "Software", &key), 0);
  EXPECT_EQ(platform::RegCloseKey(key), 0);
  // RegCloseKey is counted under its own name, so RegOpenKey shows one call.
  EXPECT_EQ(emu::CallCount("RegOpenKey"), 1);
  // Failed calls count too: five queries, three refused queries, one open and one close make ten.
  EXPECT_EQ(emu::CallCount(), 10);

  // Clearing also removes the persistent failure, so the next query behaves normally again.
  emu::ClearFaults();
  EXPECT_EQ(emu::CallCount(), 0);
  EXPECT_EQ(query(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineFaultTest, FailedFolderQueriesWriteNothing) {
  char buffer[regscript::kPathBufferSize];
  // Every byte is poisoned first so any write by a failed call shows up.
  std::memset(buffer, support::kPoisonByte, sizeof buffer);
  emu::FailCall("GetTempPath", 1, platform::ERROR_ACCESS_DENIED);
  // GetFolder('F') relies on GetTempPath; when that fails it returns 0 and must leave the whole
  // buffer as it was.
  EXPECT_EQ(regscript::GetFolder('F', buffer), 0);
  for (unsigned char byte : buffer) ASSERT_EQ(byte, support::kPoisonByte);
  // Only one GetTempPath call was made, and the planted failure is used up by it, so the retry at
  // the next line succeeds.
  EXPECT_EQ(emu::CallCount("GetTempPath"), 1);
  EXPECT_EQ(regscript::GetFolder('F', buffer), 1);
}

// ---------------------------------------------------------------------------------------------

class MachineSaveTest : public MachineHostFolderTest {};

TEST_F(MachineSaveTest, SavedMachineOpensIdentically) {
  // system_dir and program_files_dir keep their defaults, so the comparisons after reopening check
  // that defaults survive the round trip too.
  emu::Config config;
  config.temp_dir = "C:\\Temp\\";
  config.windows_dir = "C:\\WinNT";
  config.shell_folders[platform::CSIDL_PERSONAL] = "C:\\Docs";
  std::string error;
  // Boot makes folder_ the current machine's host root, which is where Save later writes.
  ASSERT_TRUE(emu::Boot(folder_, config, &error)) << error;

  // Every kind of value, awkward names, a key without values.
  const std::string all_bytes = [] {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
  }();
  const std::string path = std::string(kKey) + "\\Kinds";
  // The empty name is the key's default value.
  ASSERT_TRUE(support::PutValue(HKEY_LOCAL_MACHINE, path, "", support::Sz("default")));
  ASSERT_TRUE(support::PutValue(HKEY_LOCAL_MACHINE, path, "dword", support::Dword(0xDEADBEEF)));
  ASSERT_TRUE(
      support::PutValue(HKEY_LOCAL_MACHINE, path, "binary", {platform::REG_BINARY, all_bytes}));
  // A raw type number with embedded NULs; the s suffix keeps all five bytes instead of stopping at
  // the first NUL.
  ASSERT_TRUE(support::PutValue(HKEY_LOCAL_MACHINE, path, "multi", {7, "a\0b\0\0"s}));
  // An arbitrary type number with plain data must come back with both type and bytes unchanged.
  ASSERT_TRUE(support::PutValue(HKEY_LOCAL_MACHINE, path, "odd type", {0x12345, "xyz"}));
  ASSERT_TRUE(
      support::PutValue(HKEY_LOCAL_MACHINE, path, "quote\"back\\slash=", support::Sz("\"q\"\\")));
  // Name and data holding bytes above 0x7F.
  ASSERT_TRUE(support::PutValue(HKEY_LOCAL_MACHINE, path, "Caf\xE9", support::Sz("na\xEFve")));
  HKEY key = nullptr;
  ASSERT_EQ(
      platform::RegCreateKey(HKEY_CURRENT_USER, (std::string(kKey) + "\\Empty").c_str(), &key), 0);
  ASSERT_EQ(platform::RegSetValueEx(key, "no nul", 0, platform::REG_SZ,
                                    reinterpret_cast<const BYTE*>("abcX"), 3),
            0);
  ASSERT_EQ(platform::RegCloseKey(key), 0);
  // Leaf has no values at all, so a key must be saved even when it is empty.
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, (std::string(kKey) + "\\Empty\\Leaf").c_str(),
                                   &key),
            0);
  ASSERT_EQ(platform::RegCloseKey(key), 0);
  ASSERT_EQ(
      platform::RegSetValue(platform::HKEY_CLASSES_ROOT, ".seam", platform::REG_SZ, "seam.file", 0),
      0);

  ASSERT_TRUE(emu::Save(&error)) << error;
  const std::vector<winrules::regfile::Key> saved = emu::RegistrySnapshot();
  const std::string saved_text = HostText("registry.reg");
  ASSERT_FALSE(saved_text.empty());

  // Another machine in between, then the saved one again.
  support::FreshMachine();
  // The fresh machine must differ from the saved one, otherwise the equality after Open would pass
  // without loading anything.
  ASSERT_NE(emu::RegistrySnapshot(), saved);
  ASSERT_TRUE(emu::Open(folder_, &error)) << error;
  EXPECT_EQ(emu::RegistrySnapshot(), saved);
  EXPECT_EQ(support::ReadValue(HKEY_CURRENT_USER, std::string(kKey) + "\\Empty", "no nul"),
            (support::StoredValue{platform::REG_SZ, "abc"}));
  EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, std::string(kKey) + "\\Empty\\Leaf"));
  EXPECT_EQ(emu::CurrentConfig().temp_dir, config.temp_dir);
  EXPECT_EQ(emu::CurrentConfig().windows_dir, config.windows_dir);
  EXPECT_EQ(emu::CurrentConfig().system_dir, config.system_dir);
  EXPECT_EQ(emu::CurrentConfig().program_files_dir, config.program_files_dir);
  EXPECT_EQ(emu::CurrentConfig().shell_folders, config.shell_folders);
  // HostRoot may spell the folder differently from folder_, so the check compares the folders
  // themselves rather than the strings.
  EXPECT_EQ(fs::equivalent(emu::HostRoot(), folder_), true);

  // Saved again, the file is the same to the byte.
  ASSERT_TRUE(emu::Save(&error)) << error;
  EXPECT_EQ(HostText("registry.reg"), saved_text);
}

// A save replaces each file whole (a new file renamed over the old, never the old one written
// over), under an exclusive lock that keeps every reader out until both files are in place.
TEST_F(MachineSaveTest, SaveReplacesEachFileWholeUnderAnExclusiveLock) {
  std::string error;
  ASSERT_TRUE(emu::Boot(folder_, emu::Config(), &error)) << error;
  // An empty lock file like the one a writer's command leaves; Save then takes its lock on this
  // file.
  std::ofstream(folder_ + "/" + emu::kLockFileName).close();  // a writer's, as the command makes
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "V", support::Sz("before")));
  ASSERT_TRUE(emu::Save(&error)) << error;

  // A reader that opened the files before the save.
  const std::string old_registry = HostText("registry.reg");
  const std::string old_config = HostText("machine.ini");
  // Descriptors opened before the second save keep referring to the files as they were then, which
  // is what a reader that opened them earlier would see.
  const int registry_file = ::open((folder_ + "/registry.reg").c_str(), O_RDONLY | O_CLOEXEC);
  const int config_file = ::open((folder_ + "/machine.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(registry_file, 0);
  ASSERT_GE(config_file, 0);
  // Reads the whole file behind a descriptor from offset 0 with pread until end or error, without
  // relying on the descriptor's own position.
  const auto whole = [](int file) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t count = ::pread(file, buffer, sizeof buffer, at);
      if (count <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(count));
      at += count;
    }
  };

  // Midway through the save, a reader's shared lock would have to wait.
  int midway_lock = -1;
  // The hook runs while Save is under way; it probes byte 0 of the lock file for a shared lock,
  // and F_OFD_GETLK reports the type of a conflicting lock, or F_UNLCK when there is none.
  emu::internal::SaveMidway() = [&] {
    const int probe = ::open((folder_ + "/" + emu::kLockFileName).c_str(), O_RDONLY | O_CLOEXEC);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    // An open file description's lock conflicts even with this process's own record lock.
    if (probe >= 0 && ::fcntl(probe, F_OFD_GETLK, &range) == 0) midway_lock = range.l_type;
    if (probe >= 0) ::close(probe);
  };
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "V", support::Sz("after")));
  const bool saved = emu::Save(&error);
  // The hook is cleared before any ASSERT can end the test, so later tests never run it.
  emu::internal::SaveMidway() = nullptr;
  ASSERT_TRUE(saved) << error;
  // A write lock held midway means a reader's shared lock would have to wait until the save is
  // done.
  EXPECT_EQ(midway_lock, F_WRLCK);

  EXPECT_NE(HostText("registry.reg"), old_registry);
  // The old descriptors still read the old text, so the new file was put in place by rename and
  // the old one was never written over.
  EXPECT_EQ(whole(registry_file), old_registry);
  EXPECT_EQ(whole(config_file), old_config);
  ::close(registry_file);
  ::close(config_file);
  // No temporary file is left beside them.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    // Temporary files are recognised by ".tmp-" in their name.
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// Each row writes one broken file over a good save, then checks that Open reports the file and
// line and leaves the current machine untouched.
TEST_F(MachineSaveTest, BrokenFilesAreNamedAndChangeNothing) {
  std::string error;
  ASSERT_TRUE(emu::Boot(folder_, emu::Config(), &error)) << error;
  ASSERT_TRUE(emu::Save(&error)) << error;
  const std::string good_config = HostText("machine.ini");
  const struct {
    const char* name;
    const char* file;
    std::string text;
    // The expected prefix is "file:line"; for example, the registry row's bad text is its fifth
    // line, after the header, a blank line, the key and one good value.
    const char* message;  // the start of the error
  } rows[] = {
      {"registry line", "registry.reg",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\X]\r\n\"a\"=\"b\"\r\nnot a value line\r\n",
       "registry.reg:5"},
      {"registry header", "registry.reg", "REGEDIT5\r\n", "registry.reg:1"},
      {"config line", "machine.ini", "[machine]\nwindows_dir=C:\\W\nno equals sign\n",
       "machine.ini:3"},
      // The desktop's lines are read last: a bad one must not leave the desktop half loaded.
      {"desktop line", "machine.ini",
       "[machine]\nwindows_dir=C:\\W\n[windows]\nopen Loaded\nnot a window\n", "machine.ini:5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Saving the machine booted from folder_ rewrites both files in their good form, so only the
    // row's file is broken.
    ASSERT_TRUE(emu::Save(&error)) << error;
    PutHostText(row.file, row.text);

    // The suite's machine is the current one, with a value of its own.
    support::FreshMachine();
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "mine", support::Sz("still here")));
    ASSERT_NE(emu::OpenWindow("Mine"), nullptr);
    const std::vector<winrules::regfile::Key> before = emu::RegistrySnapshot();
    const std::string root = emu::HostRoot();
    const std::string temp = emu::CurrentConfig().temp_dir;

    error.clear();
    EXPECT_FALSE(emu::Open(folder_, &error));
    // An error starting with the row's prefix names both the file and the line that broke the
    // load.
    EXPECT_TRUE(error.starts_with(row.message)) << error;
    EXPECT_EQ(emu::RegistrySnapshot(), before);
    EXPECT_EQ(emu::HostRoot(), root);
    EXPECT_EQ(emu::CurrentConfig().temp_dir, temp);
    ASSERT_EQ(emu::Windows().size(), 1u);
    EXPECT_EQ(emu::Windows()[0].class_name, "Mine");
    // A failed Open must not write back to the files it read.
    EXPECT_EQ(HostText(row.file), row.text) << "the broken file was rewritten";

    // Back to the saved machine for the next row.
    PutHostText("machine.ini", good_config);
    ASSERT_TRUE(emu::Boot(folder_, emu::Config(), &error)) << error;
  }

  std::string missing_error;
  // A folder that does not exist fails, and the message names machine.ini.
  EXPECT_FALSE(emu::Open(folder_ + "/nothing-here", &missing_error));
  EXPECT_NE(missing_error.find("machine.ini"), std::string::npos) << missing_error;
}

// ---------------------------------------------------------------------------------------------

class MachineLockTest : public MachineHostFolderTest {};

// One writer at a time: a second lock on the folder is refused (each TryLock opens the file anew,
// so two in one process exclude each other as two processes do) and told who holds it, until the
// first is given back.
TEST_F(MachineLockTest, SecondWriterIsToldWhoHoldsTheMachine) {
  // Each TryLock takes the holder text to record, and on kBusy puts the current holder's text into
  // detail.
  emu::MachineLock first;
  emu::MachineLock second;
  std::string detail;
  ASSERT_EQ(first.TryLock(folder_, "ardentix check-apps, process 1", &detail),
            emu::MachineLock::Result::kHeld)
      << detail;
  EXPECT_TRUE(first.held());
  EXPECT_EQ(second.TryLock(folder_, "ardentix windows", &detail),
            emu::MachineLock::Result::kBusy);
  EXPECT_EQ(detail, "ardentix check-apps, process 1");
  EXPECT_FALSE(second.held());

  // Unlocking gives the folder up, so the second lock can now be taken.
  first.Unlock();
  EXPECT_FALSE(first.held());
  ASSERT_EQ(second.TryLock(folder_, "ardentix windows", &detail),
            emu::MachineLock::Result::kHeld);
  // The roles are now reversed: first is refused and told who holds the lock now.
  EXPECT_EQ(first.TryLock(folder_, "x", &detail), emu::MachineLock::Result::kBusy);
  EXPECT_EQ(detail, "ardentix windows");

  // A folder that does not exist gives kFailed, with the host's error text in detail.
  EXPECT_EQ(second.TryLock(folder_ + "/no-such-folder", "x", &detail),
            emu::MachineLock::Result::kFailed);
  EXPECT_EQ(detail, "No such file or directory");
}

// A copy to run a command on takes writes whatever the rights of the machine it copies, leaves
// the lock file behind, and is removed whole even where the copy's folders were read-only.
TEST_F(MachineLockTest, CopyOfAReadOnlyMachineIsWritableAndRemovedWhole) {
  std::string error;
  ASSERT_TRUE(emu::Boot(folder_, emu::Config(), &error)) << error;
  ASSERT_TRUE(emu::Save(&error)) << error;
  emu::MachineLock lock;
  // The lock is held during the copy, so its lock file exists in folder_ and the copy must leave
  // it behind.
  ASSERT_EQ(lock.TryLock(folder_, "holder", &error), emu::MachineLock::Result::kHeld);
  const fs::path windows = fs::path(folder_) / "drive_c" / "WINDOWS";
  PutHostText("drive_c/WINDOWS/win.ini", "[Fonts]\r\n");
  // No write bits at all; owner_exec keeps the folder enterable so its files can still be listed
  // and read.
  const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec |
                              fs::perms::group_read | fs::perms::others_read;
  fs::permissions(windows / "win.ini", fs::perms::owner_read);
  fs::permissions(windows, read_only);
  fs::permissions(folder_, read_only);

  std::string copied;
  {
    emu::TemporaryMachine copy("copy");
    const bool done = copy.CopyFrom(folder_, &error);
    // Rights are given back right after the copy and before any ASSERT, so a failed copy still
    // leaves folder_ removable in TearDown.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::permissions(windows, fs::perms::owner_all);
    ASSERT_TRUE(done) << error;
    copied = copy.folder();
    const fs::path copy_windows = fs::path(copied) / "drive_c" / "WINDOWS";
    // The copy must be writable at every level, whatever the rights of the source.
    EXPECT_NE(fs::status(copied).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(fs::status(copy_windows).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(fs::status(copy_windows / "win.ini").permissions() & fs::perms::owner_write,
              fs::perms::none);
    EXPECT_TRUE(fs::exists(fs::path(copied) / "machine.ini"));
    EXPECT_FALSE(fs::exists(fs::path(copied) / emu::kLockFileName));
    // A command on the copy may leave its folders read-only again.
    fs::permissions(copy_windows, read_only);
  }
  // The destructor removed the copy whole, read-only folder included.
  EXPECT_FALSE(fs::exists(copied));
}

// ---------------------------------------------------------------------------------------------

class MachineResetTest : public support::MachineTest {};

// Boot starts a fresh machine: nothing of the one before survives in any part.
TEST_F(MachineResetTest, BootLeavesNothingOfTheMachineBefore) {
  // Every step below leaves state of a different kind behind, and each one is checked again after
  // Boot.
  const std::string file = support::ScratchDir() + "\\held.txt";
  ASSERT_TRUE(support::WriteFile(file, "x"));
  HKEY stale = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, kKey, &stale), 0);
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "old", support::Sz("1")));
  ASSERT_NE(emu::OpenWindow("Before"), nullptr);
  emu::QueueMessageBoxAnswer(platform::IDRETRY);
  ASSERT_TRUE(emu::SetFileLocked(file, true));
  emu::SetShortNamesEnabled(false);
  platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
  platform::WIN32_FIND_DATA found;
  ASSERT_NE(platform::FindFirstFile(file.c_str(), &found), platform::INVALID_HANDLE_VALUE);

  std::string error;
  // Booting into the same host root with a default Config replaces the whole machine.
  ASSERT_TRUE(emu::Boot(emu::HostRoot(), emu::Config(), &error)) << error;

  EXPECT_EQ(emu::OpenKeyHandles(), 0);
  // A handle from before the boot is no longer known to the new machine.
  EXPECT_EQ(platform::RegCloseKey(stale), platform::ERROR_INVALID_HANDLE);
  EXPECT_FALSE(support::ReadValue(HKEY_CURRENT_USER, kKey, "old"));
  EXPECT_TRUE(emu::Windows().empty());
  // With no queued answer left, MessageBox returns 0.
  EXPECT_EQ(platform::MessageBox(nullptr, "text", "caption", 0), 0) << "an answer was kept";
  EXPECT_EQ(emu::OpenFindHandles(), 0);
  EXPECT_EQ(emu::ErrorMode(), 0u);
  // The lock set before the boot is gone, so the file can be deleted.
  EXPECT_EQ(platform::DeleteFile(file.c_str()), 1) << "the file was still locked";
  char short_path[platform::kMaxPath];
  ASSERT_GT(platform::GetShortPathName("C:\\Program Files", short_path, sizeof short_path), 0u);
  // A short name that differs from the long one shows short names are enabled again.
  EXPECT_STRNE(short_path, "C:\\Program Files") << "short names stayed off";
}

// Each row pairs a host errno with the code Win32Error must return for it; codes without a
// platform name are given as numbers.
TEST(MachineErrors, HostErrorsBecomeTheCodesWindowsGives) {
  const struct {
    int host;
    LONG win32;
  } rows[] = {
      {ENOENT, platform::ERROR_FILE_NOT_FOUND},   {ENOTDIR, platform::ERROR_PATH_NOT_FOUND},
      {EACCES, platform::ERROR_ACCESS_DENIED},    {EPERM, platform::ERROR_ACCESS_DENIED},
      {EROFS, platform::ERROR_ACCESS_DENIED},     {EISDIR, platform::ERROR_ACCESS_DENIED},
      {EBUSY, platform::ERROR_SHARING_VIOLATION}, {ETXTBSY, platform::ERROR_SHARING_VIOLATION},
      {ENOTEMPTY, platform::ERROR_DIR_NOT_EMPTY}, {EEXIST, platform::ERROR_ALREADY_EXISTS},
      {ENOSPC, 112},                              {ENAMETOOLONG, 206},
      {ENOMEM, platform::ERROR_NOT_ENOUGH_MEMORY}, {EINVAL, platform::ERROR_INVALID_PARAMETER},
      {EMFILE, 4},                                {EXDEV, 17},
      {EIO, 31},                                  {0, 31},  // no Windows counterpart
  };
  for (const auto& row : rows) {
    // The trace shows the errno number of the row that fails.
    SCOPED_TRACE(row.host);
    EXPECT_EQ(emu::Win32Error(row.host), row.win32);
  }
}

// ---------------------------------------------------------------------------------------------

class MachineConfigTest : public support::MachineTest {
 protected:
  // Tests here boot machines with their own configs, so a fresh machine is restored before the
  // base teardown runs.
  void TearDown() override {
    support::FreshMachine();
    MachineTest::TearDown();
  }
};

// A path of exactly `length` characters below C:\, in components short enough for any host.
std::string LongPath(std::size_t length, bool trailing_backslash) {
  // The trailing backslash, when asked for, is added after the loop, so the components only need
  // to fill the remaining characters.
  const std::size_t body = length - (trailing_backslash ? 1 : 0);
  std::string path = "C:";
  // Each pass adds a backslash and at most 60 characters; for 259 characters the parts are 60, 60,
  // 60, 60 and then 12, which brings the size from 2 to exactly 259.
  while (path.size() < body) {
    const std::size_t left = body - path.size() - 1;  // after the backslash
    // Never leave a single character over: it could only be an empty component.
    const std::size_t name = left <= 60 ? left : (left == 61 ? 59 : 60);
    path += "\\" + std::string(name, 't');
  }
  if (trailing_backslash) path += "\\";
  // This checks the construction itself, so a row never tests a length other than the one it
  // names.
  EXPECT_EQ(path.size(), length);
  return path;
}

// A trailing backslash is dropped, "C:\" becomes "C:", and a path of 259 characters comes back
// whole; a temp_dir of 260 characters or more fails, even when dropping its backslash would leave
// 259.
TEST_F(MachineConfigTest, TemporaryFolderAsTheEngineSeesIt) {
  const struct {
    std::string temp_dir;
    int result;
    std::string folder;
  } rows[] = {
      {"C:\\TEMP\\", 1, "C:\\TEMP"},
      {"C:\\TEMP", 1, "C:\\TEMP"},
      {"C:\\", 1, "C:"},
      {"C:\\Deep\\Er\\", 1, "C:\\Deep\\Er"},
      {LongPath(259, false), 1, LongPath(259, false)},
      {LongPath(259, true), 1, LongPath(259, true).substr(0, 258)},
      {LongPath(260, false), 0, ""},
      {LongPath(260, true), 0, ""},
      {LongPath(300, false), 0, ""},
  };
  for (const auto& row : rows) {
    // Long paths are traced by their length alone so the trace stays short enough to read.
    SCOPED_TRACE(row.temp_dir.size() > 40 ? std::to_string(row.temp_dir.size()) + " characters"
                                          : row.temp_dir);
    emu::Config config;
    config.temp_dir = row.temp_dir;
    std::string error;
    ASSERT_TRUE(emu::Boot(emu::HostRoot(), config, &error)) << error;
    char path[regscript::kPathBufferSize];
    // Poisoned so the failure rows can check that no byte was written.
    std::memset(path, support::kPoisonByte, sizeof path);
    EXPECT_EQ(regscript::GetFolder('F', path), row.result);
    if (row.result == 1) {
      EXPECT_EQ(std::string(path), row.folder);
    } else {
      for (unsigned char byte : path) ASSERT_EQ(byte, support::kPoisonByte) << "buffer written for a failure";
    }
  }
}

// ---------------------------------------------------------------------------------------------

class MachineHostPathTest : public MachineHostFolderTest {};

// Whether `host` lies inside the machine's drive once every link in it is followed.
bool InsideDrive(const std::string& host) {
  // canonical needs the drive folder to exist; weakly_canonical resolves links along the part of
  // host that exists and only normalises the rest.
  const fs::path drive = fs::canonical(emu::HostRoot() + "/drive_c");
  const fs::path resolved = fs::weakly_canonical(host);
  // The comparison runs component by component, so a sibling whose name merely begins with drive_c
  // does not count as inside.
  const auto mismatch = std::mismatch(drive.begin(), drive.end(), resolved.begin(), resolved.end());
  return mismatch.first == drive.end();
}

TEST_F(MachineHostPathTest, NeverLeavesTheMachine) {
  const std::string drive = emu::HostRoot() + "/drive_c";
  // Links planted inside the machine that point outside it: a folder and a file.
  ASSERT_TRUE(fs::create_directories(folder_ + "/outside"));
  std::ofstream(folder_ + "/outside/secret.txt") << "[s]\r\nk=secret\r\n";
  // Links inside the drive: a folder and a file that lead to folder_, and a relative link to two
  // levels up, which leaves the machine.
  fs::create_directory_symlink(folder_ + "/outside", drive + "/escape");
  fs::create_symlink(folder_ + "/outside/secret.txt", drive + "/secret.txt");
  fs::create_directory_symlink("../..", drive + "/up");

  // Paths that climb with ".." past the root still map, and must land inside the drive; other
  // drives, UNC paths, device names, a colon in a name, the empty path and anything through a link
  // leading out do not map.
  const struct {
    const char* path;
    bool maps;
  } rows[] = {
      {"C:\\..\\..\\..\\etc\\passwd", true},
      {"C:\\WINDOWS\\..\\..\\x", true},
      {"C:/../../x", true},
      {"x\\..\\..\\y", true},
      {"D:\\x", false},
      {"Z:\\", false},
      {"\\\\server\\share\\x", false},
      {"//server/share/x", false},
      {"C:\\NUL", false},
      {"C:\\dir\\con.txt", false},
      {"C:\\a:b", false},
      {"", false},
      {"C:\\escape", false},
      {"C:\\ESCAPE\\secret.txt", false},
      {"C:\\escape\\new.txt", false},
      {"C:\\secret.txt", false},
      {"C:\\up\\x", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const std::optional<std::string> host = emu::HostPath(row.path);
    // The host text, if any, is printed to show where a wrong mapping went.
    EXPECT_EQ(host.has_value(), row.maps) << host.value_or("");
    if (host) {
      // A mapped path must stay inside the drive even after its links are followed.
      EXPECT_TRUE(InsideDrive(*host)) << *host;
    }
  }

  // Nothing reaches the files behind the links.
  EXPECT_FALSE(emu::WriteFile("C:\\escape\\new.txt", "x"));
  EXPECT_FALSE(fs::exists(folder_ + "/outside/new.txt"));
  EXPECT_EQ(emu::ReadFile("C:\\secret.txt"), std::nullopt);
  EXPECT_FALSE(emu::CreateFolders("C:\\escape\\made"));
  EXPECT_FALSE(fs::exists(folder_ + "/outside/made"));
  for (const char* linked : {"C:\\escape\\secret.txt", "C:\\secret.txt"}) {
    SCOPED_TRACE(linked);
    char value[16] = "untouched";
    // The refused read returns 0 and copies the empty default over "untouched".
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "", value, sizeof value, linked), 0u);
    EXPECT_STREQ(value, "");
  }
}

TEST_F(MachineHostPathTest, ExistingNamesKeepTheirSpellingOnTheHost) {
  // The folders are created with mixed case, which fixes their spelling on the host.
  ASSERT_TRUE(emu::CreateFolders("C:\\Mixed Case\\Inner"));
  // Existing names are matched regardless of case and keep their host spelling; the new last name
  // keeps the spelling it was given.
  const std::optional<std::string> host = emu::HostPath("c:\\MIXED CASE\\inner\\New File.txt");
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(*host, emu::HostRoot() + "/drive_c/Mixed Case/Inner/New File.txt");
  // The root of C: maps to the drive folder itself, with no trailing slash.
  EXPECT_EQ(emu::HostPath("C:\\"), emu::HostRoot() + "/drive_c");
}

// ---------------------------------------------------------------------------------------------

class MachineProfileCacheTest : public support::MachineTest {};

TEST_F(MachineProfileCacheTest, FileChangedOnTheHostIsReadAgain) {
  // Written behind the machine's back: same size, same inode, no pause between versions.
  const std::string path = support::ScratchDir() + "\\cached.ini";
  // "[s]\r\nk=" is seven characters, so the four-character value starts at offset 7.
  ASSERT_TRUE(support::WriteFile(path, "[s]\r\nk=____\r\n"));
  const std::optional<std::string> host = emu::HostPath(path);
  ASSERT_TRUE(host.has_value());
  // The string literal holds 16 letters and no terminating NUL, so there are 16 versions.
  for (char version : "abcdefghijklmnop"s) {
    SCOPED_TRACE(version);
    const std::string value(4, version);
    {
      // Opening for both reading and writing keeps the file's content, so the four letters are
      // overwritten in place and the size and inode stay the same.
      std::fstream file(*host, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(7);
      file << value;
    }
    char buffer[16];
    // The result is the 4 characters copied; the value read must be the one just written, not one
    // remembered from an earlier read.
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, path.c_str()),
              4u);
    EXPECT_EQ(std::string(buffer), value);
  }
}

}  // namespace
