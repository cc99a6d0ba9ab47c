// Test helpers over the model machine: each test process gets its own machine folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace support {
namespace {

// The test process's machine folder, removed when the process ends.
emu::TemporaryMachine& Machine() {
  // A function-local static, so every helper in the process reaches the same machine, which is set
  // up on the first call; without it no test can run, so a failed set-up ends the process at once.
  static emu::TemporaryMachine machine("test");
  if (!machine.ok()) std::abort();
  return machine;
}

}  // namespace

bool IsEmulated() { return true; }

std::string ScratchDir() { return "C:\\ardentix-tests"; }

void FreshMachine() {
  std::string message;
  // A new boot gives each test the default configuration; a failed boot aborts, and its message is
  // dropped. Faults and the short-name setting are then reset and the scratch folder is made, so
  // each test starts with it present.
  if (!Machine().Boot(emu::Config(), &message)) std::abort();
  emu::ClearFaults();
  emu::SetShortNamesEnabled(true);
  emu::CreateFolders(ScratchDir());
}

bool WriteFile(const std::string& windows_path, std::string_view bytes) {
  return emu::WriteFile(windows_path, bytes);
}

std::optional<std::string> ReadFile(const std::string& windows_path) {
  return emu::ReadFile(windows_path);
}

bool MakeFolder(const std::string& windows_path) { return emu::CreateFolders(windows_path); }

int OpenKeyHandles() { return emu::OpenKeyHandles(); }

// All subkey names are read and the key is closed before any recursion, because deleting while
// enumerating would shift the indexes RegEnumKey walks. Children go depth first, then the key
// itself; a key that does not open is left alone.
void DeleteTree(platform::HKEY root, const std::string& path) {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(root, path.c_str(), &key) != platform::ERROR_SUCCESS) return;
  std::vector<std::string> names;
  char name[platform::kMaxPath * 2];
  for (platform::DWORD i = 0;
       platform::RegEnumKey(key, i, name, sizeof name) == platform::ERROR_SUCCESS; ++i) {
    names.push_back(name);
  }
  platform::RegCloseKey(key);
  for (const std::string& below : names) DeleteTree(root, path + "\\" + below);
  platform::RegDeleteKey(root, path.c_str());
}

}  // namespace support
