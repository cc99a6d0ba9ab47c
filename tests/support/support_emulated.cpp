// Test helpers over the model machine: each test process gets its own machine folder.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/emulated/machine.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace support {
namespace {

const std::string& MachineFolder() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string* const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardentix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return new std::string(pattern);
  }();
  return *folder;
}

}  // namespace

bool IsEmulated() { return true; }

std::string ScratchDir() { return "C:\\ardentix-tests"; }

void FreshMachine() {
  std::error_code error;
  std::filesystem::remove_all(MachineFolder() + "/drive_c", error);
  std::string message;
  if (!emu::Boot(MachineFolder(), emu::Config(), &message)) std::abort();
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

// The machine folder goes when the test process ends.
struct CleanUp {
  ~CleanUp() {
    std::error_code error;
    std::filesystem::remove_all(MachineFolder(), error);
  }
} clean_up;

}  // namespace support
