// Folder codes: one character to the path of a Windows, system, shell or temporary folder.
#include <cstring>

#include "common/bounded.h"
#include "regscript/regscript.h"
#include "regscript/scanner.h"

namespace regscript {
namespace {

using platform::DWORD;

constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kProgramFilesValue[] = "ProgramFilesDir";

int ShellFolder(int csidl, char* path) {
  platform::PIDLIST list = nullptr;
  if (platform::SHGetSpecialFolderLocation(nullptr, csidl, &list) < 0) return 0;
  const platform::BOOL written = platform::SHGetPathFromIDList(list, path);
  platform::ILFree(list);
  return written ? 1 : 0;
}

int ProgramFilesFolder(char* path) {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE, kCurrentVersionKey, &key) !=
      platform::ERROR_SUCCESS) {
    return 0;
  }
  // Read into a buffer of our own: the stored bytes need not end with a NUL, and the caller's
  // buffer stays untouched when the read fails.
  char value[kPathBufferSize];
  DWORD size = kPathBufferSize;
  const platform::LONG status = platform::RegQueryValueEx(
      key, kProgramFilesValue, nullptr, nullptr, reinterpret_cast<platform::BYTE*>(value), &size);
  platform::RegCloseKey(key);
  if (status != platform::ERROR_SUCCESS) return 0;
  if (size >= kPathBufferSize && std::memchr(value, '\0', kPathBufferSize) == nullptr) return 0;
  value[size < kPathBufferSize ? size : kPathBufferSize - 1] = '\0';
  bounded::Copy(path, kPathBufferSize, value);  // terminated above within the same size
  return 1;
}

// The Windows and system folder queries return the length written, 0 when they fail, or the size
// they need when the path does not fit (and then write nothing). Only a written path answers the
// code: a 1 over an untouched buffer would hand the caller whatever the buffer held.
int WrittenFolder(platform::UINT length) { return length > 0 && length < kPathBufferSize ? 1 : 0; }

int TempFolder(char* path) {
  const DWORD length = platform::GetTempPath(kPathBufferSize, path);
  if (length == 0) return 0;
  // A return of the buffer size or more is the size it would need: nothing was written.
  if (length >= kPathBufferSize) return 0;
  if (path[length - 1] == '\\') path[length - 1] = '\0';
  return 1;
}

}  // namespace

int GetFolder(int code, char* path) {
  using scan::Folder;
  switch (scan::FolderOfCode(static_cast<char>(code & 0xFF))) {
    case Folder::kWindows:
      return WrittenFolder(platform::GetWindowsDirectory(path, kPathBufferSize));
    case Folder::kSystem:
      return WrittenFolder(platform::GetSystemDirectory(path, kPathBufferSize));
    case Folder::kDesktop: return ShellFolder(platform::CSIDL_DESKTOP, path);
    case Folder::kStartMenu: return ShellFolder(platform::CSIDL_STARTMENU, path);
    case Folder::kPrograms: return ShellFolder(platform::CSIDL_PROGRAMS, path);
    case Folder::kStartup: return ShellFolder(platform::CSIDL_STARTUP, path);
    case Folder::kFonts: return ShellFolder(platform::CSIDL_FONTS, path);
    case Folder::kDocuments: return ShellFolder(platform::CSIDL_PERSONAL, path);
    case Folder::kProgramFiles: return ProgramFilesFolder(path);
    case Folder::kSendTo: return ShellFolder(platform::CSIDL_SENDTO, path);
    case Folder::kTemplates: return ShellFolder(platform::CSIDL_TEMPLATES, path);
    case Folder::kRecent: return ShellFolder(platform::CSIDL_RECENT, path);
    case Folder::kTemp: return TempFolder(path);
    case Folder::kNone: break;
  }
  return 0;
}

}  // namespace regscript
