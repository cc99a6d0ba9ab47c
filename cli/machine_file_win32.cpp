// A file of this system, for the Windows build: read as the library opens it, by its ANSI name.
#include "cli/machine_file.h"

#include <windows.h>

namespace ardentix::cli {

std::optional<std::string> ReadMachineFile(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char block[65536];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, block, sizeof block, &read, nullptr) != 0) && read > 0) {
    bytes.append(block, read);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace ardentix::cli
