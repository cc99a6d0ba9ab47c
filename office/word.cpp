// Word 7.0 template: "FVN_OF7.DOT" in Word's startup folder (probe, install, remove), the
// "FirstCall" marker, and the removal of the earlier release's "FVN_WW7.DOT".
#include <cstring>

#include "common/bounded.h"
#include "common/events.h"
#include "office/office.h"

namespace office {
namespace {

using platform::DWORD;
using platform::HKEY;
using platform::UINT;

bool OpenWordOptions(HKEY* key) {
  return platform::RegOpenKey(platform::HKEY_CURRENT_USER, kWordOptionsKey, key) ==
         platform::ERROR_SUCCESS;
}

// The event of a Word template step that ends with `result`.
int Logged(const char* step, int mode, int result, const char* why) {
  events::Emit<events::Kind::kOfficeStep>(step, mode, result, why);
  return result;
}

}  // namespace

bool QueryText(HKEY key, const char* value_name, char* buffer, std::size_t size) {
  auto read = static_cast<DWORD>(size);
  if (platform::RegQueryValueEx(key, value_name, nullptr, nullptr,
                                reinterpret_cast<platform::BYTE*>(buffer),
                                &read) != platform::ERROR_SUCCESS) {
    return false;
  }
  if (read > size) return false;
  if (std::memchr(buffer, '\0', read) != nullptr) return true;
  if (read == size) return false;  // no room left for the NUL
  buffer[read] = '\0';
  return true;
}

int WordTemplate(int mode, const char* source_folder) {
  HKEY key = nullptr;
  if (!OpenWordOptions(&key)) {
    return Logged("WordTemplate", mode, kOfficeNoWordOptions,
                  "Word 7.0's options key cannot be opened (Word 7.0 is not installed)");
  }
  char path[kWordPathSize];
  const bool read = QueryText(key, kStartupPathValue, path, sizeof path);
  platform::RegCloseKey(key);
  if (!read) {
    return Logged("WordTemplate", mode, kOfficeNoStartupPath, "Startup-Path cannot be read");
  }

  // The startup folder with its backslash; the template's name (the longer of the two names
  // appended to it) must fit behind it, or the startup path counts as unreadable.
  static_assert(sizeof kFolderTestName <= sizeof kTemplateName);
  const bool fits = bounded::EndWithBackslash(path, sizeof path) &&
                    std::strlen(path) + sizeof kTemplateName <= sizeof path;
  if (!fits) {
    return Logged("WordTemplate", mode, kOfficeNoStartupPath,
                  "Startup-Path is too long to hold the template's name");
  }
  const std::size_t folder_length = std::strlen(path);

  // Folder test: when no folder can be made inside the startup folder, it is taken to be
  // missing, and only its last level is created.
  bounded::Append(path, sizeof path, kFolderTestName);
  if (platform::CreateDirectory(path, nullptr) != 0) {
    platform::RemoveDirectory(path);
  } else {
    path[folder_length - 1] = '\0';
    const platform::BOOL created = platform::CreateDirectory(path, nullptr);
    events::Emit<events::Kind::kOfficeCreateStartupFolder>(path, created);
    if (created == 0) {
      return Logged("WordTemplate", mode, kOfficeNoStartupFolder,
                    "Word's startup folder is missing and cannot be created");
    }
    path[folder_length - 1] = '\\';
  }
  path[folder_length] = '\0';
  bounded::Append(path, sizeof path, kTemplateName);

  platform::OFSTRUCT info{};
  switch (mode) {
    case kProbe: {
      const bool present =
          platform::OpenFile(path, &info, platform::OF_EXIST | platform::OF_SHARE_DENY_NONE) !=
          platform::HFILE_ERROR;
      events::Emit<events::Kind::kOfficeProbe>(path, present);
      return present ? kOfficeSuccess : kOfficeFileAbsent;
    }
    case kInstall: {
      // No source folder, or one too long for the source path: the copy cannot be made.
      char source[kWordPathSize];
      if (source_folder == nullptr ||
          !bounded::Join(source, sizeof source, {source_folder, "\\", kTemplateName})) {
        return Logged("WordTemplate", mode, kOfficeCopyFailed,
                      "no source folder, or one too long for the template's path");
      }
      const platform::BOOL copied = platform::CopyFile(source, path, 0);
      events::Emit<events::Kind::kOfficeCopy>(source, path, copied);
      if (copied == 0) return kOfficeCopyFailed;
      return WriteFirstCallMarker() == 1 ? kOfficeSuccess : kOfficeOtherFailure;
    }
    case kRemove: {
      const bool deleted =
          platform::OpenFile(path, &info, platform::OF_DELETE) != platform::HFILE_ERROR;
      events::Emit<events::Kind::kOfficeDelete>(path, deleted);
      return deleted ? kOfficeSuccess : kOfficeFileAbsent;
    }
    default:
      return Logged("WordTemplate", mode, kOfficeOtherFailure, "a mode it does not handle");
  }
}

int WriteFirstCallMarker() {
  HKEY key = nullptr;
  const platform::LONG created = platform::RegCreateKey(platform::HKEY_CURRENT_USER, kMarkerKey,
                                                        &key);
  if (created != platform::ERROR_SUCCESS) {
    events::Emit<events::Kind::kOfficeMarkerFailed>(kMarkerKey, created,
                                                    "the key cannot be created");
    return 0;
  }
  static constexpr char kMarkerText[] = "Y";  // stored with its NUL: 2 bytes
  const platform::LONG status =
      platform::RegSetValueEx(key, kMarkerValue, 0, platform::REG_SZ,
                              reinterpret_cast<const platform::BYTE*>(kMarkerText),
                              sizeof kMarkerText);
  platform::RegCloseKey(key);
  events::Emit<events::Kind::kOfficeMarker>(kMarkerValue, status);
  return status == platform::ERROR_SUCCESS ? 1 : 0;
}

int RemoveOlderWordTemplate() {
  if (platform::FindWindow(kWordWindowClass, nullptr) != nullptr) {
    events::Emit<events::Kind::kOfficeResult>("RemoveOlderWordTemplate", 0,
                                              "Word is running (a window of class OpusApp)");
    return 0;
  }
  HKEY key = nullptr;
  if (!OpenWordOptions(&key)) return 1;
  char path[kOlderWordPathSize];
  const bool read = QueryText(key, kStartupPathValue, path, sizeof path);
  platform::RegCloseKey(key);
  if (!read) return 1;
  // A folder too long to hold the name cannot hold the file either: nothing to remove.
  if (!bounded::EndWithBackslash(path, sizeof path) || !bounded::Append(path, sizeof path, kOlderTemplateName)) {
    return 1;
  }
  if (ProbeFile(path) == 0) return 1;
  const platform::BOOL deleted = platform::DeleteFile(path);
  events::Emit<events::Kind::kOfficeDelete>(path, deleted);
  return deleted != 0 ? 1 : 0;
}

int ProbeFile(const char* path) {
  if (path == nullptr) return 0;
  const UINT previous =
      platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS | platform::SEM_NOOPENFILEERRORBOX);
  platform::OFSTRUCT info{};
  const platform::HFILE file = platform::OpenFile(path, &info, platform::OF_EXIST);
  platform::SetErrorMode(previous);
  return file != platform::HFILE_ERROR ? 1 : 0;
}

}  // namespace office
