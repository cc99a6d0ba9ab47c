// Test set-up over the real registry (under Wine) with the Win32 API alone, so that isolating the
// tests does not depend on the code under test.
// The support header comes first: its names would otherwise meet the macros of <windows.h>.
#include "support/registry_helpers.h"

#include <windows.h>

#include <string>
#include <vector>

namespace support {

void DeleteTree(platform::HKEY root, const std::string& path) {
  const auto win32_root = reinterpret_cast<::HKEY>(root);
  ::HKEY key = nullptr;
  if (RegOpenKeyExA(win32_root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::string> names;
  char name[MAX_PATH * 2];
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    names.push_back(name);
  }
  RegCloseKey(key);
  for (const std::string& below : names) DeleteTree(root, path + "\\" + below);
  RegDeleteKeyA(win32_root, path.c_str());
}

}  // namespace support
