// Test helpers over the real system: files. A lock is a handle this process holds open without
// sharing; read-only is the file attribute. FreshMachine undoes both.
// The support header comes first: its names would otherwise meet the macros of <windows.h>.
#include "support/support.h"
#include "support/support_internal.h"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#undef DeleteFile

namespace support {
namespace {

struct Marks {
  std::map<std::string, HANDLE> locks;  // by the path as the test gave it
  std::set<std::string> read_only;
};

Marks& TestMarks() {
  static Marks marks;
  return marks;
}

DWORD Attributes(const std::string& windows_path) {
  return ::GetFileAttributesA(windows_path.c_str());
}

bool ClearReadOnly(const std::string& windows_path) {
  const DWORD attributes = Attributes(windows_path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return ::SetFileAttributesA(windows_path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

bool FileExists(const std::string& windows_path) {
  const DWORD attributes = Attributes(windows_path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::string& windows_path) {
  const DWORD attributes = Attributes(windows_path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DeleteFile(const std::string& windows_path) {
  if (!FileExists(windows_path)) return false;
  UnlockFile(windows_path);
  ClearReadOnly(windows_path);
  return ::DeleteFileA(windows_path.c_str()) != 0;
}

std::string SpecialFolderPath(int csidl) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &list))) return {};
  char path[MAX_PATH] = "";
  const BOOL written = ::SHGetPathFromIDListA(list, path);
  ::ILFree(list);
  return written ? std::string(path) : std::string();
}

bool MakeReadOnly(const std::string& windows_path) {
  if (!FileExists(windows_path)) return false;
  const DWORD attributes = Attributes(windows_path);
  if (::SetFileAttributesA(windows_path.c_str(), attributes | FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  TestMarks().read_only.insert(windows_path);
  return true;
}

bool LockFile(const std::string& windows_path) {
  if (TestMarks().locks.count(windows_path) != 0) return true;
  // No sharing at all: every other open of the file fails with a sharing violation.
  const HANDLE handle = ::CreateFileA(windows_path.c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  TestMarks().locks.emplace(windows_path, handle);
  return true;
}

void UnlockFile(const std::string& windows_path) {
  const auto found = TestMarks().locks.find(windows_path);
  if (found == TestMarks().locks.end()) return;
  ::CloseHandle(found->second);
  TestMarks().locks.erase(found);
}

namespace internal {

void ResetFiles() {
  Marks& marks = TestMarks();
  for (const auto& [path, handle] : marks.locks) ::CloseHandle(handle);
  marks.locks.clear();
  for (const std::string& path : marks.read_only) ClearReadOnly(path);
  marks.read_only.clear();
  // A copy of a read-only file is read-only too; the scratch folder must empty all the same.
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(ScratchDir(), error);
       !error && entry != std::filesystem::recursive_directory_iterator();
       entry.increment(error)) {
    if (entry->is_regular_file(error)) ClearReadOnly(entry->path().string());
  }
}

}  // namespace internal
}  // namespace support
