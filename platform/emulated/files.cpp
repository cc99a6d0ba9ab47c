// The model machine's file calls: files, folders, searches, profile files, the host process.
// No host path leaks out of it. Every path goes through the machine's path mapping
// (host_files.cpp), which never leaves drive C: below the machine's root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/emulated/errors.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"

namespace emu {
namespace fs = std::filesystem;

using platform::BOOL;
using platform::DWORD;
using platform::HANDLE;
using platform::HFILE;
using platform::LONG;
using platform::UINT;

namespace {

// OpenFile: the styles the model carries out, and what OF_EXIST gives instead of a handle.
constexpr UINT kOfAccessBits = 0x0003;  // OF_READ, OF_WRITE, OF_READWRITE
constexpr UINT kOfShareBits = 0x0070;   // OF_SHARE_COMPAT .. OF_SHARE_DENY_NONE
constexpr HFILE kOfExistResult = 1;
constexpr platform::BYTE kFixedDisk = 1;

constexpr char kWinIni[] = "WIN.INI";

// Find handles: never null, never INVALID_HANDLE_VALUE, and apart from registry handles.
constexpr std::uintptr_t kFindHandleStep = 4;

// FILETIME counts 100 ns steps from 1601; the host counts seconds from 1970.
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
constexpr std::uint64_t kFileTimeStepsPerSecond = 10000000ull;
constexpr std::uint64_t kNanosecondsPerFileTimeStep = 100;

internal::HostFiles& States() { return internal::Machine().machine.files; }

bool IsLocked(const std::string& host) { return States().locked.count(host) != 0; }
bool IsReadOnly(const std::string& host) { return States().read_only.count(host) != 0; }

void ForgetMarks(const std::string& host) {
  States().locked.erase(host);
  States().read_only.erase(host);
}

// A Windows path looked up on the machine.
struct Target {
  winpath::Path path;
  std::string host;
  std::string disk_name;  // the last component's on-disk spelling, when it exists
  enum class Kind { kNothing, kFile, kFolder } kind = Kind::kNothing;
  bool in_folder = false;  // the folder it would live in exists
};

// Nullopt for a path the machine cannot hold: another drive, a UNC or device name, an empty
// name, a link on the way. Windows says "path not found" for those it can parse at all.
std::optional<Target> Look(const char* windows_path) {
  if (windows_path == nullptr || windows_path[0] == '\0') return std::nullopt;
  std::optional<winpath::Path> parsed = winpath::Parse(windows_path, "C:\\");
  if (!parsed) return std::nullopt;
  std::vector<std::string> names;
  std::optional<std::string> host = internal::MapPath(*parsed, &names);
  if (!host) return std::nullopt;
  Target target;
  target.path = std::move(*parsed);
  target.host = std::move(*host);
  const std::size_t count = target.path.components.size();
  std::error_code error;
  if (names.size() == count) {
    const fs::file_status status = fs::symlink_status(target.host, error);
    if (fs::is_directory(status)) target.kind = Target::Kind::kFolder;
    else if (fs::is_regular_file(status)) target.kind = Target::Kind::kFile;
    if (count > 0) target.disk_name = names.back();
  }
  target.in_folder = count == 0 ||
                     (names.size() + 1 >= count &&
                      fs::is_directory(target.host.substr(0, target.host.rfind('/')), error));
  return target;
}

// Sets or clears a mark on an existing file; false when there is no such file.
bool SetMark(std::set<std::string>* marks, std::string_view windows_path, bool on) {
  const std::string path(windows_path);
  const std::optional<Target> target = Look(path.c_str());
  if (!target || target->kind != Target::Kind::kFile) return false;
  if (on) marks->insert(target->host);
  else marks->erase(target->host);
  return true;
}

LONG Missing(const Target& target) {
  return target.in_folder ? platform::ERROR_FILE_NOT_FOUND : platform::ERROR_PATH_NOT_FOUND;
}

// Why the existing file `target` cannot be opened (for deleting it, when `to_delete`), or 0.
LONG OpenError(const Target& target, bool to_delete) {
  if (target.kind == Target::Kind::kNothing) return Missing(target);
  if (target.kind == Target::Kind::kFolder) return platform::ERROR_ACCESS_DENIED;
  if (target.path.trailing_backslash) return kErrorInvalidName;
  if (IsLocked(target.host)) return platform::ERROR_SHARING_VIOLATION;
  if (to_delete && IsReadOnly(target.host)) return platform::ERROR_ACCESS_DENIED;
  return 0;
}

// Why a whole new content cannot be written to `target` (created or replaced), or 0. A
// read-only file refuses, as on Windows (Wine running as root writes it all the same).
LONG WriteError(const Target& target) {
  if (!target.in_folder) return platform::ERROR_PATH_NOT_FOUND;
  if (target.kind == Target::Kind::kFolder) return platform::ERROR_ACCESS_DENIED;
  if (target.path.trailing_backslash) return kErrorInvalidName;
  if (IsLocked(target.host)) return platform::ERROR_SHARING_VIOLATION;
  if (IsReadOnly(target.host)) return platform::ERROR_ACCESS_DENIED;
  return 0;
}

LONG Delete(const Target& target) {
  if (const LONG error = OpenError(target, true)) return error;
  if (std::remove(target.host.c_str()) != 0) return Win32Error(errno);
  ForgetMarks(target.host);
  internal::ForgetProfile(target.host);
  return 0;
}

// The Windows path of a profile file: a bare file name lives in the Windows folder.
std::string ProfilePath(const std::string& file_name) {
  const bool bare = file_name.find_first_of("\\/:") == std::string::npos;
  return bare ? CurrentConfig().windows_dir + "\\" + file_name : file_name;
}

// WritePrivateProfileString after its fault check; `file_name` is a Windows path or a bare name.
// Like Windows, the edit leaves the file's other lines as they were; Wine rewrites the whole file
// (CRLF, no blank lines, blanks around keys and values trimmed), a listed difference.
BOOL WriteProfileEntry(const char* section, const char* key, const char* value,
                       const std::string& file_name) {
  // A null section only flushes Windows' cache, and that call reports failure.
  if (section == nullptr) return 0;
  const std::optional<Target> target = Look(ProfilePath(file_name).c_str());
  if (!target || WriteError(*target) != 0) return 0;
  std::optional<std::string> old_bytes;
  if (target->kind == Target::Kind::kFile) {
    old_bytes = internal::ReadHostFile(target->host);
    if (!old_bytes) return 0;
  }
  const std::optional<std::string> bytes =
      profile::Write(old_bytes ? &*old_bytes : nullptr, section, key, value);
  if (!bytes) return 1;  // nothing to change: deleting what is not there
  internal::ForgetProfile(target->host);
  return internal::WriteHostFileAtomically(target->host, *bytes) ? 1 : 0;
}

// Copies `text` with its NUL into `buffer` of `size` bytes, cut to fit.
void CopyCut(const std::string& text, char* buffer, std::size_t size) {
  if (size == 0) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

platform::FILETIME FileTime(const struct timespec& time) {
  const std::uint64_t steps =
      (static_cast<std::uint64_t>(time.tv_sec) + kSecondsFrom1601To1970) * kFileTimeStepsPerSecond +
      static_cast<std::uint64_t>(time.tv_nsec) / kNanosecondsPerFileTimeStep;
  return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

// The directory entry FindFirstFile reports for `name` in the host folder `folder`.
void Describe(const std::string& folder, const std::string& name, platform::WIN32_FIND_DATA* data) {
  *data = {};
  const std::string host = folder + "/" + name;
  struct stat status {};
  if (::stat(host.c_str(), &status) == 0) {
    data->ftCreationTime = FileTime(status.st_mtim);
    data->ftLastAccessTime = FileTime(status.st_atim);
    data->ftLastWriteTime = FileTime(status.st_mtim);
  }
  if (S_ISDIR(status.st_mode)) {
    data->dwFileAttributes = platform::FILE_ATTRIBUTE_DIRECTORY;
  } else {
    data->dwFileAttributes = platform::FILE_ATTRIBUTE_ARCHIVE;
    if (IsReadOnly(host)) data->dwFileAttributes |= platform::FILE_ATTRIBUTE_READONLY;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  CopyCut(name, data->cFileName, sizeof data->cFileName);
  if (name != "." && name != "..") {
    CopyCut(internal::AlternateName(folder, name), data->cAlternateFileName,
            sizeof data->cAlternateFileName);
  }
}

// A search pattern's match without regard to case: '*' any run, '?' one character; "*.*" is
// every name, as in DOS.
bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  auto same = [](char a, char b) { return winrules::AsciiLower(a) == winrules::AsciiLower(b); };
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The first entry of the host folder `folder` that `pattern` matches, in name order, with "."
// and ".." first below the drive's root.
std::optional<std::string> FirstMatch(const std::string& folder, std::string_view pattern,
                                      bool is_root) {
  std::vector<std::string> names;
  if (!is_root) names = {".", ".."};
  std::vector<std::string> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // A link could lead outside the machine: the machine has none.
    if (!entry.is_symlink(error)) entries.push_back(entry.path().filename().string());
  }
  std::sort(entries.begin(), entries.end(), winrules::LessIgnoringCase);
  names.insert(names.end(), entries.begin(), entries.end());
  for (const std::string& name : names) {
    if (Matches(pattern, name)) return name;
  }
  return std::nullopt;
}

HANDLE NewFindHandle() {
  std::uintptr_t& next = internal::Machine().next_find_handle;
  const std::uintptr_t value = next;
  next += kFindHandleStep;
  States().finds.insert(value);
  return reinterpret_cast<HANDLE>(value);
}

// Files opened for appending (the install log): handle -> host file descriptor and path. They
// belong to the process, like the host files they write, and outlive a machine's boot.
struct AppendFile {
  int descriptor;
  std::string host;
};
std::map<std::uintptr_t, AppendFile>& AppendFiles() {
  static std::map<std::uintptr_t, AppendFile> files;
  return files;
}

}  // namespace

namespace internal {

bool IsFileLocked(const std::string& host) { return IsLocked(host); }

}  // namespace internal

std::map<std::string, std::optional<std::string>> FileSnapshot() {
  std::map<std::string, std::optional<std::string>> files;
  if (HostRoot().empty()) return files;
  const std::string drive = HostRoot() + "/drive_c";
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(drive, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    std::string path = "C:\\" + fs::path(entry->path()).lexically_relative(drive).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    const fs::file_status status = entry->symlink_status(error);
    if (fs::is_directory(status)) {
      files.emplace(path, std::nullopt);
    } else if (fs::is_regular_file(status)) {
      files.emplace(path, internal::ReadHostFile(entry->path().string()));
    }
  }
  return files;
}

bool SetFileLocked(std::string_view windows_path, bool locked) {
  return SetMark(&States().locked, windows_path, locked);
}

bool SetFileReadOnly(std::string_view windows_path, bool read_only) {
  return SetMark(&States().read_only, windows_path, read_only);
}

UINT ErrorMode() { return States().error_mode; }

int OpenFindHandles() { return static_cast<int>(States().finds.size()); }

}  // namespace emu

// =============================================================================================
// The seam, over the model.

namespace platform {

using emu::internal::Check;

DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_text,
                              char* buffer, DWORD size, const char* file_name) {
  if (Check("GetPrivateProfileString")) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  // A null file name is WIN.INI. The rules follow Windows where Wine differs (each a listed
  // difference of the differential run): a section name ends at the first ']', a "[name" line
  // without ']' is a section, entries before the first section belong to none, a key starting
  // with ';' is never found, and a list cut to the buffer ends with two NULs.
  const winrules::profile::Document* document = emu::internal::ProfileByName(
      emu::ProfilePath(file_name == nullptr ? emu::kWinIni : file_name));
  return winrules::profile::GetString(document, section, key, default_text, buffer, size);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file_name) {
  if (Check("WritePrivateProfileString")) return 0;
  return emu::WriteProfileEntry(section, key, value,
                                file_name == nullptr ? emu::kWinIni : file_name);
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  if (Check("WriteProfileString")) return 0;
  return emu::WriteProfileEntry(section, key, value, emu::kWinIni);
}

HFILE OpenFile(const char* file_name, OFSTRUCT* info, UINT style) {
  const std::optional<LONG> fault = Check("OpenFile");
  if (info == nullptr) return HFILE_ERROR;
  *info = {};
  info->cBytes = sizeof(OFSTRUCT);
  info->fFixedDisk = emu::kFixedDisk;
  auto fail = [info](LONG error) {
    info->nErrCode = static_cast<WORD>(error);
    return HFILE_ERROR;
  };
  if (fault) return fail(*fault);
  // The model carries out the existence test and the deletion; nothing opens a handle.
  const UINT action = style & ~(emu::kOfAccessBits | emu::kOfShareBits);
  if (action != OF_EXIST && action != OF_DELETE) return fail(ERROR_INVALID_PARAMETER);
  const std::optional<winrules::winpath::Path> parsed =
      file_name == nullptr ? std::nullopt : winrules::winpath::Parse(file_name, "C:\\");
  if (parsed) {
    // The full name goes into the record, and a name that does not fit there is refused.
    const std::string full = winrules::winpath::Format(*parsed);
    if (full.size() >= sizeof info->szPathName) return fail(emu::kErrorInvalidData);
    std::memcpy(info->szPathName, full.c_str(), full.size() + 1);
  }
  // The file is searched for first: whatever is missing on the way, the file is not found.
  const std::optional<emu::Target> target = emu::Look(file_name);
  if (!target || target->kind == emu::Target::Kind::kNothing) return fail(ERROR_FILE_NOT_FOUND);
  if (action == OF_DELETE) {
    const LONG error = emu::Delete(*target);
    return error != 0 ? fail(error) : emu::kOfExistResult;
  }
  LONG error = emu::OpenError(*target, false);
  // Opening for writing needs a file that is not read-only.
  if (error == 0 && (style & emu::kOfAccessBits) != 0 && emu::IsReadOnly(target->host)) {
    error = ERROR_ACCESS_DENIED;
  }
  return error != 0 ? fail(error) : emu::kOfExistResult;
}

BOOL CopyFile(const char* existing_file, const char* new_file, BOOL fail_if_exists) {
  if (Check("CopyFile")) return 0;
  const std::optional<emu::Target> source = emu::Look(existing_file);
  const std::optional<emu::Target> destination = emu::Look(new_file);
  if (!source || emu::OpenError(*source, false) != 0 || !destination) return 0;
  if (destination->host == source->host) return 0;  // the source is open: a sharing violation
  if (fail_if_exists && destination->kind != emu::Target::Kind::kNothing) return 0;
  if (emu::WriteError(*destination) != 0) return 0;
  const std::optional<std::string> bytes = emu::internal::ReadHostFile(source->host);
  if (!bytes) return 0;
  emu::internal::ForgetProfile(destination->host);
  if (!emu::internal::WriteHostFileAtomically(destination->host, *bytes)) return 0;
  // The copy takes the source's attributes.
  if (emu::IsReadOnly(source->host)) emu::States().read_only.insert(destination->host);
  return 1;
}

BOOL DeleteFile(const char* file_name) {
  if (Check("DeleteFile")) return 0;
  const std::optional<emu::Target> target = emu::Look(file_name);
  return target && emu::Delete(*target) == 0 ? 1 : 0;
}

BOOL CreateDirectory(const char* path, void* /*security_attributes*/) {
  if (Check("CreateDirectory")) return 0;
  const std::optional<emu::Target> target = emu::Look(path);
  // One level only: the folder it goes in must exist, and the name must be free.
  if (!target || !target->in_folder || target->kind != emu::Target::Kind::kNothing) return 0;
  std::error_code error;
  return std::filesystem::create_directory(target->host, error) && !error ? 1 : 0;
}

BOOL RemoveDirectory(const char* path) {
  if (Check("RemoveDirectory")) return 0;
  const std::optional<emu::Target> target = emu::Look(path);
  // The drive's root is never removed; a file is no folder; a folder must be empty.
  if (!target || target->kind != emu::Target::Kind::kFolder || target->path.components.empty()) {
    return 0;
  }
  std::error_code error;
  if (!std::filesystem::is_empty(target->host, error) || error) return 0;
  return std::filesystem::remove(target->host, error) && !error ? 1 : 0;
}

UINT SetErrorMode(UINT mode) {
  emu::internal::HostFiles& states = emu::States();
  // A failed call leaves the mode as it was; it still reports that mode.
  if (Check("SetErrorMode")) return states.error_mode;
  const UINT previous = states.error_mode;
  states.error_mode = mode;
  return previous;
}

HANDLE FindFirstFile(const char* file_name, WIN32_FIND_DATA* data) {
  if (Check("FindFirstFile")) return INVALID_HANDLE_VALUE;
  if (data == nullptr) return INVALID_HANDLE_VALUE;
  const std::optional<emu::Target> target = emu::Look(file_name);
  // A trailing backslash names no entry (the root included).
  if (!target || target->path.trailing_backslash || target->path.components.empty()) {
    return INVALID_HANDLE_VALUE;
  }
  const std::string folder = target->host.substr(0, target->host.rfind('/'));
  const std::string& last = target->path.components.back();
  std::optional<std::string> found;
  if (last.find_first_of("*?") != std::string::npos) {
    if (!target->in_folder) return INVALID_HANDLE_VALUE;
    found = emu::FirstMatch(folder, last, target->path.components.size() == 1);
  } else if (target->kind != emu::Target::Kind::kNothing) {
    found = target->disk_name;
  }
  if (!found) return INVALID_HANDLE_VALUE;
  emu::Describe(folder, *found, data);
  return emu::NewFindHandle();
}

BOOL FindClose(HANDLE find) {
  if (Check("FindClose")) return 0;
  return emu::States().finds.erase(reinterpret_cast<std::uintptr_t>(find)) == 1 ? 1 : 0;
}

// Only what the install log asks for: appending to a file, created when missing. A file that
// cannot be written (a folder, a missing folder, a read-only or locked file) gives no handle.
HANDLE CreateFile(const char* file_name, DWORD access, DWORD /*share_mode*/,
                  void* /*security_attributes*/, DWORD creation_disposition, DWORD /*flags*/,
                  HANDLE /*template_file*/) {
  if (emu::internal::CheckQuiet("CreateFile")) return INVALID_HANDLE_VALUE;
  if ((access & ~GENERIC_READ) != FILE_APPEND_DATA || creation_disposition != OPEN_ALWAYS) {
    return INVALID_HANDLE_VALUE;
  }
  const std::optional<emu::Target> target = emu::Look(file_name);
  if (!target || !target->in_folder || target->path.trailing_backslash ||
      target->kind == emu::Target::Kind::kFolder || emu::IsLocked(target->host) ||
      emu::IsReadOnly(target->host)) {
    return INVALID_HANDLE_VALUE;
  }
  const int descriptor = ::open(target->host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  std::uintptr_t& next = emu::internal::Machine().next_find_handle;
  const std::uintptr_t value = next;
  next += emu::kFindHandleStep;
  emu::AppendFiles()[value] = {descriptor, target->host};
  return reinterpret_cast<HANDLE>(value);
}

// Appends as Wine does for FILE_APPEND_DATA: it finds the file's end, then writes there. Two
// processes appending at once can both find the same end and write over each other's bytes;
// only a lock around the two steps keeps each write whole (Windows itself appends atomically).
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void* /*overlapped*/) {
  if (written != nullptr) *written = 0;
  if (emu::internal::CheckQuiet("WriteFile")) return 0;
  const auto found = emu::AppendFiles().find(reinterpret_cast<std::uintptr_t>(file));
  if (found == emu::AppendFiles().end() || (buffer == nullptr && bytes != 0)) return 0;
  const off_t end = ::lseek(found->second.descriptor, 0, SEEK_END);
  if (end < 0) return 0;
  const ssize_t count = ::pwrite(found->second.descriptor, buffer, bytes, end);
  if (count < 0) return 0;
  if (written != nullptr) *written = static_cast<DWORD>(count);
  return static_cast<DWORD>(count) == bytes ? 1 : 0;
}

namespace {

// A byte-range lock on an append file's host descriptor: F_SETLKW waits as LockFileEx does.
BOOL HostLock(HANDLE file, short type, DWORD bytes_low, DWORD bytes_high, OVERLAPPED* at,
              bool wait) {
  const auto found = emu::AppendFiles().find(reinterpret_cast<std::uintptr_t>(file));
  if (found == emu::AppendFiles().end() || at == nullptr) return 0;
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>((static_cast<std::uint64_t>(at->OffsetHigh) << 32) | at->Offset);
  range.l_len = static_cast<off_t>((static_cast<std::uint64_t>(bytes_high) << 32) | bytes_low);
  return ::fcntl(found->second.descriptor, wait ? F_SETLKW : F_SETLK, &range) == 0 ? 1 : 0;
}

}  // namespace

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD /*reserved*/, DWORD bytes_low, DWORD bytes_high,
                OVERLAPPED* overlapped) {
  if (emu::internal::CheckQuiet("LockFileEx")) return 0;
  const bool exclusive = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0;
  return HostLock(file, exclusive ? F_WRLCK : F_RDLCK, bytes_low, bytes_high, overlapped, true);
}

BOOL UnlockFileEx(HANDLE file, DWORD /*reserved*/, DWORD bytes_low, DWORD bytes_high,
                  OVERLAPPED* overlapped) {
  if (emu::internal::CheckQuiet("UnlockFileEx")) return 0;
  return HostLock(file, F_UNLCK, bytes_low, bytes_high, overlapped, false);
}

BOOL CloseHandle(HANDLE object) {
  if (emu::internal::CheckQuiet("CloseHandle")) return 0;
  const auto found = emu::AppendFiles().find(reinterpret_cast<std::uintptr_t>(object));
  if (found == emu::AppendFiles().end()) return 0;
  ::close(found->second.descriptor);
  // A profile file read before is read afresh.
  emu::internal::ForgetProfile(found->second.host);
  emu::AppendFiles().erase(found);
  return 1;
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  if (Check("GetModuleFileName")) return 0;
  // The model loads no modules: only the process's own executable has a name.
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  const std::string& name = emu::CurrentConfig().module_file_name;
  // As Windows Vista and later: a name cut to the buffer is still NUL-terminated, and the
  // return is then the buffer's size.
  emu::CopyCut(name, buffer, size);
  return name.size() < size ? static_cast<DWORD>(name.size()) : size;
}

}  // namespace platform
