// Forwarding to the real Win32 API only: one call each, no logic of its own.
// The seam's header comes first: its names would otherwise meet the macros of <windows.h>.
#include "platform/platform.h"

#include <windows.h>
#include <shlobj.h>

// The A/W switch macros would rename the seam's own functions.
#undef RegOpenKey
#undef RegCreateKey
#undef RegQueryValueEx
#undef RegSetValue
#undef RegSetValueEx
#undef RegDeleteValue
#undef RegDeleteKey
#undef RegEnumKey
#undef GetPrivateProfileString
#undef GetWindowsDirectory
#undef GetSystemDirectory
#undef GetTempPath
#undef GetShortPathName
#undef SHGetPathFromIDList

namespace platform {
namespace {

::HKEY Native(HKEY key) { return reinterpret_cast<::HKEY>(key); }
::HKEY* Native(HKEY* key) { return reinterpret_cast<::HKEY*>(key); }

}  // namespace

LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* result) {
  return ::RegOpenKeyA(Native(key), sub_key, Native(result));
}

LONG RegCreateKey(HKEY key, const char* sub_key, HKEY* result) {
  return ::RegCreateKeyA(Native(key), sub_key, Native(result));
}

LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* data_size) {
  return ::RegQueryValueExA(Native(key), value_name, reinterpret_cast<::DWORD*>(reserved),
                            reinterpret_cast<::DWORD*>(type), data,
                            reinterpret_cast<::DWORD*>(data_size));
}

LONG RegSetValue(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD data_size) {
  return ::RegSetValueA(Native(key), sub_key, type, data, data_size);
}

LONG RegSetValueEx(HKEY key, const char* value_name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD data_size) {
  return ::RegSetValueExA(Native(key), value_name, reserved, type, data, data_size);
}

LONG RegDeleteValue(HKEY key, const char* value_name) {
  return ::RegDeleteValueA(Native(key), value_name);
}

LONG RegDeleteKey(HKEY key, const char* sub_key) { return ::RegDeleteKeyA(Native(key), sub_key); }

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD name_size) {
  return ::RegEnumKeyA(Native(key), index, name, name_size);
}

LONG RegFlushKey(HKEY key) { return ::RegFlushKey(Native(key)); }

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(Native(key)); }

DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_text,
                              char* buffer, DWORD size, const char* file_name) {
  return ::GetPrivateProfileStringA(section, key, default_text, buffer, size, file_name);
}

UINT GetWindowsDirectory(char* buffer, UINT size) { return ::GetWindowsDirectoryA(buffer, size); }

UINT GetSystemDirectory(char* buffer, UINT size) { return ::GetSystemDirectoryA(buffer, size); }

DWORD GetTempPath(DWORD size, char* buffer) { return ::GetTempPathA(size, buffer); }

DWORD GetShortPathName(const char* long_path, char* short_path, DWORD size) {
  return ::GetShortPathNameA(long_path, short_path, size);
}

HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST* list) {
  return ::SHGetSpecialFolderLocation(reinterpret_cast<::HWND>(owner), csidl,
                                      reinterpret_cast<::LPITEMIDLIST*>(list));
}

BOOL SHGetPathFromIDList(PIDLIST list, char* path) {
  return ::SHGetPathFromIDListA(reinterpret_cast<::LPCITEMIDLIST>(list), path);
}

void ILFree(PIDLIST list) {
  // Through the shell's allocator, so the library needs nothing beyond shell32.
  ::IMalloc* allocator = nullptr;
  if (list != nullptr && SUCCEEDED(::SHGetMalloc(&allocator))) {
    allocator->Free(list);
    allocator->Release();
  }
}

void* HeapAlloc(std::size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }

void HeapFree(void* block) {
  if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

}  // namespace platform
