// The machine's folders, as the seam answers for them (the same in both builds).
#include "support/support.h"

namespace support {

std::string WindowsDir() {
  char buffer[platform::kMaxPath] = {};
  platform::GetWindowsDirectory(buffer, sizeof buffer);
  std::string folder = buffer;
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

std::string FontsDir() { return WindowsDir() + "\\FONTS"; }

}  // namespace support
