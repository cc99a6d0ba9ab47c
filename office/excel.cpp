// Excel 7.0 add-in: the OPEN values of Excel's per-user key that name "FVN_OF7.XLA", the first
// free OPEN name, the removal of the earlier release's add-in value; and the support library
// "FVN_OF7.DLL" in the system folder.
#include <cstring>

#include "common/bounded.h"
#include "common/events.h"
#include "office/office.h"

namespace office {
namespace {

using platform::DWORD;
using platform::HKEY;

// Each search's result, valid until the same search runs again.
char g_add_in_value_name[kOpenNameSize];
char g_free_value_name[kOpenNameSize];

// The OPEN name of `index`: "OPEN" for 0, then OPEN1, OPEN2, ...; false when it would not fit.
bool OpenName(int index, char* name, std::size_t size) {
  if (index == 0) return bounded::Copy(name, size, "OPEN");
  // "OPEN" and an int in decimal: at most "OPEN-2147483648", 16 bytes with the NUL.
  constexpr std::size_t kLongestName = 16;
  if (size < kLongestName) return false;
  return platform::wsprintf(name, "OPEN%i", index) > 0;
}

bool OpenExcelKey(HKEY* key) {
  return platform::RegOpenKey(platform::HKEY_CURRENT_USER, kExcelKey, key) ==
         platform::ERROR_SUCCESS;
}

// True when the value reads as a text into `data` and holds `marker` (case counts). A value
// longer than the buffer cannot be read and so holds nothing.
bool ValueHolds(HKEY key, const char* name, char* data, std::size_t size, const char* marker) {
  return QueryText(key, name, data, size) && std::strstr(data, marker) != nullptr;
}

}  // namespace

const char* FindAddInValue() {
  HKEY key = nullptr;
  if (!OpenExcelKey(&key)) return nullptr;
  bool found = false;
  for (int index = 0; index < kOpenNameCount && !found; ++index) {
    char data[kOpenDataSize];
    if (!OpenName(index, g_add_in_value_name, sizeof g_add_in_value_name)) break;
    found = ValueHolds(key, g_add_in_value_name, data, sizeof data, kAddInName);
  }
  platform::RegCloseKey(key);
  return found ? g_add_in_value_name : nullptr;
}

const char* FindFreeOpenValue() {
  HKEY key = nullptr;
  if (!OpenExcelKey(&key)) return nullptr;
  // The first name that cannot be read is free. A value with empty data, or with data longer
  // than the buffer (the read fails with ERROR_MORE_DATA), exists all the same and is taken.
  // OPEN100, the last resort after "OPEN" to OPEN99, is read too so that it is never replaced.
  bool found = false;
  for (int index = 0; index <= kOpenNameCount && !found; ++index) {
    if (!OpenName(index, g_free_value_name, sizeof g_free_value_name)) break;
    char data[kOpenDataSize];
    DWORD size = sizeof data;
    const platform::LONG status =
        platform::RegQueryValueEx(key, g_free_value_name, nullptr, nullptr,
                                  reinterpret_cast<platform::BYTE*>(data), &size);
    // Only a value that is not there is free; one that cannot be read (too long, or any other
    // failure) may hold another add-in and must not be replaced.
    found = status == platform::ERROR_FILE_NOT_FOUND;
  }
  platform::RegCloseKey(key);
  return found ? g_free_value_name : nullptr;
}

int ExcelAddIn(int mode) {
  HKEY key = nullptr;
  if (!OpenExcelKey(&key)) {
    events::Emit<events::Kind::kOfficeStep>("ExcelAddIn", mode, kOfficeOtherFailure,
                                            "Excel 7.0's key cannot be opened");
    return kOfficeOtherFailure;
  }
  const char* name = FindAddInValue();
  int result = kOfficeSuccess;
  if (mode == kRemove) {
    // Nothing registered is nothing to remove; a failed deletion is not reported either.
    if (name != nullptr) {
      const platform::LONG status = platform::RegDeleteValue(key, name);
      events::Emit<events::Kind::kOfficeDeleteValue>(name, status);
    }
  } else {
    char data[kOpenDataSize];
    const bool present = name != nullptr && ValueHolds(key, name, data, sizeof data, kAddInName);
    events::Emit<events::Kind::kOfficeProbeAddIn>(name, present);
    result = present ? kOfficeSuccess : kOfficeOtherFailure;
  }
  platform::RegCloseKey(key);
  return result;
}

int RegisterExcelAddIn(const char* source_folder) {
  // The add-in where it lies, in double quotes: at most 253 characters of folder fit.
  char text[kAddInTextSize];
  if (source_folder == nullptr ||
      !bounded::Join(text, sizeof text, {"\"", source_folder, "\\", kAddInName, "\""})) {
    events::Emit<events::Kind::kOfficeResult>("RegisterExcelAddIn", kOfficeOtherFailure,
                                              "no source folder, or one of more than 253 characters");
    return kOfficeOtherFailure;
  }
  HKEY key = nullptr;
  if (!OpenExcelKey(&key)) {
    events::Emit<events::Kind::kOfficeResult>("RegisterExcelAddIn", kOfficeOtherFailure,
                                              "Excel 7.0's key cannot be opened");
    return kOfficeOtherFailure;
  }
  const char* name = FindFreeOpenValue();
  if (name == nullptr) {
    platform::RegCloseKey(key);
    events::Emit<events::Kind::kOfficeResult>("RegisterExcelAddIn", kOfficeOtherFailure,
                                              "no OPEN name is free");
    return kOfficeOtherFailure;
  }
  const platform::LONG status =
      platform::RegSetValueEx(key, name, 0, platform::REG_SZ,
                              reinterpret_cast<const platform::BYTE*>(text),
                              static_cast<DWORD>(std::strlen(text) + 1));
  platform::RegCloseKey(key);
  events::Emit<events::Kind::kOfficeWriteValue>(name, text, status);
  if (status != platform::ERROR_SUCCESS) return kOfficeOtherFailure;
  return WriteFirstCallMarker() == 1 ? kOfficeSuccess : kOfficeOtherFailure;
}

int SupportLibrary(int mode, const char* source_folder) {
  char system_folder[kLibraryPathSize];
  // 0 is a failure; a result as large as the buffer is the size a longer folder would need.
  const platform::UINT length = platform::GetSystemDirectory(system_folder, sizeof system_folder);
  if (length == 0 || length >= sizeof system_folder) return kOfficeOtherFailure;
  char library[kLibraryPathSize];
  if (!bounded::Join(library, sizeof library, {system_folder, "\\", kLibraryName})) {
    return kOfficeOtherFailure;
  }

  if (mode == kProbe) {
    platform::OFSTRUCT info{};
    const bool present =
        platform::OpenFile(library, &info, platform::OF_EXIST | platform::OF_SHARE_DENY_NONE) !=
        platform::HFILE_ERROR;
    events::Emit<events::Kind::kOfficeProbe>(library, present);
    return present ? kOfficeSuccess : kOfficeFileAbsent;
  }
  if (mode == kInstall) {
    // No source folder, or one too long for the source path: the copy cannot be made.
    char source[kLibraryPathSize];
    if (source_folder == nullptr ||
        !bounded::Join(source, sizeof source, {source_folder, "\\", kLibraryName})) {
      events::Emit<events::Kind::kOfficeResult>(
          "SupportLibrary", kOfficeCopyFailed,
          "no source folder, or one too long for the library's path");
      return kOfficeCopyFailed;
    }
    const platform::BOOL copied = platform::CopyFile(source, library, 0);
    events::Emit<events::Kind::kOfficeCopy>(source, library, copied);
    return copied != 0 ? kOfficeSuccess : kOfficeCopyFailed;
  }
  return kOfficeOtherFailure;
}

int RemoveOlderExcelAddIn() {
  if (platform::FindWindow(kExcelWindowClass, nullptr) != nullptr) {
    events::Emit<events::Kind::kOfficeResult>("RemoveOlderExcelAddIn", 0,
                                              "Excel is running (a window of class XLMAIN)");
    return 0;
  }
  HKEY key = nullptr;
  if (!OpenExcelKey(&key)) return 1;
  int result = 1;
  for (int index = 0; index < kOlderOpenNameCount; ++index) {
    char name[kOlderOpenNameSize];
    char data[kOlderOpenDataSize];
    if (!OpenName(index, name, sizeof name)) break;
    if (ValueHolds(key, name, data, sizeof data, kOlderAddInMarker)) {
      const platform::LONG status = platform::RegDeleteValue(key, name);
      events::Emit<events::Kind::kOfficeDeleteValue>(name, status);
      result = status == platform::ERROR_SUCCESS ? 1 : 0;
      break;
    }
  }
  platform::RegCloseKey(key);
  return result;
}

}  // namespace office
