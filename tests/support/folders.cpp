// The machine's folders, as the seam answers for them (the same in both builds).
#include "support/support.h"

namespace support {

std::string WindowsDir() {
  char buffer[platform::kMaxPath] = {};
  platform::GetWindowsDirectory(buffer, sizeof buffer);
  std::string folder = buffer;
  // Drops one trailing backslash unless the folder is a bare root, so "C:\WINDOWS\" becomes
  // "C:\WINDOWS" while "C:\" stays as it is. This lets callers append "\name".
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string SystemDir() {
  char buffer[platform::kMaxPath] = {};
  platform::GetSystemDirectory(buffer, sizeof buffer);
  std::string folder = buffer;
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

// Built on WindowsDir, so there is no doubled backslash.
std::string FontsDir() { return WindowsDir() + "\\FONTS"; }

// Gives the name of the first directory entry that FindFirstFile matches, as the directory lists
// it. The result is nullopt when nothing matches, and the search handle is closed before
// returning.
std::optional<std::string> EntryName(const std::string& windows_path) {
  platform::WIN32_FIND_DATA found{};
  const platform::HANDLE search = platform::FindFirstFile(windows_path.c_str(), &found);
  if (search == platform::INVALID_HANDLE_VALUE) return std::nullopt;
  platform::FindClose(search);
  return std::string(found.cFileName);
}

}  // namespace support
