// The model machine's folder queries: Windows, system, temporary and shell folders, short names.
#include <cstring>

#include "platform/emulated/errors.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"

namespace emu::internal {
namespace {

// Answers the emulated folder queries from the current machine's configuration. Each entry point
// first calls Check with its own name and fails when that returns true. Most then copy a
// configured path out through CopyOut. GetShortPathName maps the path below the machine's drive C
// and requires every component to exist. When short names are enabled, it rebuilds the path from
// each component's alternate name. SHGetSpecialFolderLocation allocates a FolderList and counts it
// in live_blocks, SHGetPathFromIDList reads its number back, and ILFree deletes it and lowers the
// count again.
const Config& Folders() { return Machine().machine.config; }

// What SHGetSpecialFolderLocation hands out: the folder's number.
struct FolderList {
  // This number is the key looked up in the configured shell_folders map.
  int csidl;
};

// Copies a path into a caller's buffer as the folder queries do: the length without the NUL, or
// the size needed with it when the buffer is too small (then nothing is written).
platform::DWORD CopyOut(const std::string& text, char* buffer, platform::DWORD size) {
  // For example, "C:\WINDOWS" (10 characters) in a 10-byte buffer returns 11 and writes nothing;
  // in an 11-byte buffer it writes 11 bytes and returns 10.
  if (buffer == nullptr || size < text.size() + 1) {
    return static_cast<platform::DWORD>(text.size() + 1);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<platform::DWORD>(text.size());
}

}  // namespace
}  // namespace emu::internal

namespace platform {

using emu::internal::Check;
using emu::internal::CopyOut;
using emu::internal::Folders;

UINT GetWindowsDirectory(char* buffer, UINT size) {
  if (Check("GetWindowsDirectory")) return 0;
  return CopyOut(Folders().windows_dir, buffer, size);
}

UINT GetSystemDirectory(char* buffer, UINT size) {
  if (Check("GetSystemDirectory")) return 0;
  return CopyOut(Folders().system_dir, buffer, size);
}

DWORD GetTempPath(DWORD size, char* buffer) {
  if (Check("GetTempPath")) return 0;
  return CopyOut(Folders().temp_dir, buffer, size);
}

DWORD GetShortPathName(const char* long_path, char* short_path, DWORD size) {
  if (Check("GetShortPathName")) return 0;
  if (long_path == nullptr || long_path[0] == '\0') return 0;
  const std::optional<winrules::winpath::Path> parsed = winrules::winpath::Parse(long_path, "C:\\");
  if (!parsed) return 0;
  std::vector<std::string> names;
  const std::optional<std::string> host = emu::internal::MapPath(*parsed, &names);
  // MapPath records only components that exist, so fewer names than parsed components means some
  // part is missing.
  if (!host || names.size() != parsed->components.size()) return 0;  // it must exist
  const emu::internal::MachineState::OneMachine& machine = emu::internal::Machine().machine;
  std::string result;
  if (!machine.files.short_names) {
    result = long_path;
  } else {
    // The drive letter is kept as the caller wrote it; each alias is looked up in the host folder
    // reached so far, which is always built from long names.
    result = std::string(1, long_path[0]) + ":";
    std::string folder = machine.root + "/drive_c";
    for (const std::string& name : names) {
      const std::string alias = emu::internal::AlternateName(folder, name);
      result += "\\" + (alias.empty() ? name : alias);
      folder += "/" + name;
    }
    // A bare drive such as "C:\" has no names and still ends in a backslash.
    if (names.empty() || parsed->trailing_backslash) result += "\\";
  }
  return CopyOut(result, short_path, size);
}

HRESULT SHGetSpecialFolderLocation(HWND /*owner*/, int csidl, PIDLIST* list) {
  if (Check("SHGetSpecialFolderLocation")) return emu::kEFail;
  if (Folders().shell_folders.count(csidl) == 0) return emu::kEInvalidArg;
  *list = reinterpret_cast<PIDLIST>(new emu::internal::FolderList{csidl});
  ++emu::internal::Machine().live_blocks;
  return 0;
}

BOOL SHGetPathFromIDList(PIDLIST list, char* path) {
  if (Check("SHGetPathFromIDList")) return 0;
  if (list == nullptr || path == nullptr) return 0;
  const auto& folders = Folders().shell_folders;
  const auto found = folders.find(reinterpret_cast<const emu::internal::FolderList*>(list)->csidl);
  // The output buffer is taken to hold kMaxPath bytes, so a path needing more than that with its
  // NUL is refused.
  if (found == folders.end() || found->second.size() >= kMaxPath) return 0;
  std::memcpy(path, found->second.c_str(), found->second.size() + 1);
  return 1;
}

void ILFree(PIDLIST list) {
  // A null list is not counted, and deleting null does nothing.
  if (list != nullptr) --emu::internal::Machine().live_blocks;
  delete reinterpret_cast<emu::internal::FolderList*>(list);
}

}  // namespace platform
