// The rules a path on a machine must meet, for the Linux command's machine and for scenarios on
// both programs.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/platform.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

std::string DeviceNameFault(const std::string& file_name) {
  if (!winrules::winpath::IsDeviceName(file_name)) return "";
  return "Windows keeps the name '" + file_name.substr(0, file_name.find('.')) +
         "' for a device, so no file or folder there can be called " + file_name + "; rename it";
}

std::string MachineFileName(const std::string& host_name, std::string* name) {
  *name = host_name;
  // A name that is not UTF-8 is taken as the machine's own bytes.
  const int code_page = static_cast<int>(platform::GetACP());
  std::vector<winrules::codepage::MissingCharacter> missing;
  std::string converted;
  if (winrules::codepage::FromUtf8(host_name, code_page, &converted, &missing)) {
    if (!missing.empty()) {
      char point[16];
      std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(missing[0].point));
      // The character as the host shows it: its UTF-8 bytes (a lead byte and its continuations).
      const std::size_t at = missing[0].offset;
      std::size_t end = at + 1;
      while (end < host_name.size() && (static_cast<unsigned char>(host_name[end]) & 0xC0) == 0x80) {
        ++end;
      }
      return "the machine's code page " + std::to_string(code_page) + " has no '" +
             host_name.substr(at, end - at) + "' (" + point + ") for a file name; rename it";
    }
    *name = converted;
  }
  return DeviceNameFault(*name);
}

std::string ShellFontsFolder() {
  char path[platform::kMaxPath] = "";
  platform::PIDLIST list = nullptr;
  if (platform::SHGetSpecialFolderLocation(nullptr, platform::CSIDL_FONTS, &list) < 0) return "";
  const bool written = platform::SHGetPathFromIDList(list, path) != 0;
  platform::ILFree(list);
  return written ? path : "";
}

std::string MachinePathFault(const std::string& path) {
  if (path.empty() || winrules::AsciiLower(path[0]) != 'c') {
    return "the machine has only the drive C:";
  }
  std::size_t start = 2;
  while (start < path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name.find(':') != std::string::npos) {
      return "a name on Windows cannot hold ':' (" + name + ")";
    }
    if (const std::string fault = DeviceNameFault(name); !fault.empty()) return fault;
    start = end + 1;
  }
  return "";
}

}  // namespace ardentix::cli
