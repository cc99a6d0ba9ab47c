// Install-path bookkeeping: where the translation program is installed, and a path recorded for it.
#include <cstring>

#include "common/bounded.h"
#include "common/events.h"
#include "platform/platform.h"
#include "setup/setup.h"

namespace setup {
namespace {

constexpr char kInstalledRecord[] = "folvan.ini";
constexpr char kInstalledRecordFallback[] = "folvanhr.ini";
constexpr char kApplicationSection[] = "Application";
constexpr char kEnglishRussianKey[] = "English-Russian";
constexpr char kRussianEnglishKey[] = "Russian-English";
constexpr char kDefaultFolder[] = "C:\\";

constexpr char kPathRecordName[] = "\\Folvan32.uni";  // the backslash is always added
constexpr char kPathRecordSection[] = "Setup";
constexpr char kPathRecordKey[] = "Path";

// The path of `name` in the Windows folder; false when it would not fit.
bool WindowsFile(const char* windows_folder, const char* name, char* path) {
  const std::size_t length = std::strlen(windows_folder);
  const bool has_backslash = length > 0 && windows_folder[length - 1] == '\\';
  return bounded::Join(path, kSetupPathSize, {windows_folder, has_backslash ? "" : "\\", name});
}

// Whether a directory entry of that name exists; the search is closed again at once.
bool EntryExists(const char* path) {
  platform::WIN32_FIND_DATA found;
  const platform::HANDLE search = platform::FindFirstFile(path, &found);
  if (search == platform::INVALID_HANDLE_VALUE) return false;
  platform::FindClose(search);
  return true;
}

// The record to read: "folvan.ini", or "folvanhr.ini" only when the first does not exist.
bool FindInstalledRecord(char* path) {
  char windows_folder[kSetupPathSize] = "";
  // A failed query (0, or the size it needs) wrote nothing: no record can be named.
  const platform::UINT length = platform::GetWindowsDirectory(windows_folder, kSetupPathSize);
  if (length == 0 || length >= kSetupPathSize) return false;
  if (WindowsFile(windows_folder, kInstalledRecord, path) && EntryExists(path)) return true;
  return WindowsFile(windows_folder, kInstalledRecordFallback, path) && EntryExists(path);
}

// Reads one key of [Application]; the count of characters read, 0 for a missing or empty value.
platform::DWORD ReadProgramPath(const char* key, const char* record, char* value) {
  value[0] = '\0';
  const platform::DWORD length = platform::GetPrivateProfileString(
      kApplicationSection, key, "", value, kSetupPathSize, record);
  value[kSetupPathSize - 1] = '\0';
  return length;
}

}  // namespace

int Internal015(char* folder) {
  if (folder == nullptr) return 0;
  char record[kSetupPathSize];
  char value[kSetupPathSize] = "";
  const bool found = FindInstalledRecord(record) &&
                     (ReadProgramPath(kEnglishRussianKey, record, value) != 0 ||
                      ReadProgramPath(kRussianEnglishKey, record, value) != 0);
  if (!found) {
    events::Emit<events::Kind::kSetupNoRecord>("neither record holds a program's path");
    bounded::Copy(folder, kSetupPathSize, kDefaultFolder);
    return 1;
  }
  events::Emit<events::Kind::kSetupRecord>(record, value);
  // The folder part keeps its backslash; a value without one stays whole.
  char* last_backslash = std::strrchr(value, '\\');
  if (last_backslash != nullptr) last_backslash[1] = '\0';
  bounded::Copy(folder, kSetupPathSize, value);  // value holds at most 259 characters
  return 1;
}

int Internal012(const char* folder, const char* path) {
  // A null path would delete the key rather than record one.
  if (folder == nullptr || path == nullptr) return 0;
  char record[kSetupPathSize];
  if (!bounded::Join(record, sizeof record, {folder, kPathRecordName})) {
    events::Emit<events::Kind::kFail>(nullptr, "the record's path is past 259 characters");
    return 0;
  }
  const platform::BOOL written =
      platform::WritePrivateProfileString(kPathRecordSection, kPathRecordKey, path, record);
  events::Emit<events::Kind::kSetupWrite>(record, written);
  return written != 0 ? 1 : 0;
}

int Internal010() { return 0; }

}  // namespace setup
