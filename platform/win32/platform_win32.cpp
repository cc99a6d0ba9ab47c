// Forwarding to the real Win32 API only: one call each, no logic of its own.
// The seam's header comes first: its names would otherwise meet the macros of <windows.h>.
#include "platform/platform.h"

#include <stdarg.h>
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
#undef WritePrivateProfileString
#undef WriteProfileString
#undef OpenFile
#undef CopyFile
#undef DeleteFile
#undef CreateDirectory
#undef RemoveDirectory
#undef FindFirstFile
#undef GetModuleFileName
#undef FindWindow
#undef RegisterWindowMessage
#undef PostMessage
#undef SendMessageTimeout
#undef MessageBox
#undef AddFontResource
#undef RemoveFontResource
#undef CreateScalableFontResource
#undef wsprintf
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef CreateFile

namespace platform {
namespace {

::HKEY Native(HKEY key) { return reinterpret_cast<::HKEY>(key); }
::HKEY* Native(HKEY* key) { return reinterpret_cast<::HKEY*>(key); }

}  // namespace

// Native reinterprets the seam's opaque HKEY as the real one; this works because PredefinedKey
// builds the same bit patterns as <windows.h>, and keys returned through result come back
// unchanged into the seam's type.
LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* result) {
  return ::RegOpenKeyA(Native(key), sub_key, Native(result));
}

LONG RegCreateKey(HKEY key, const char* sub_key, HKEY* result) {
  return ::RegCreateKeyA(Native(key), sub_key, Native(result));
}

LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* data_size) {
  // The seam's DWORD is std::uint32_t and Windows' is unsigned long: the same size on Windows but
  // distinct types, so each pointer is reinterpreted rather than converted.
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

// The :: prefix calls the Win32 function; unqualified, the same name here would find
// platform::RegFlushKey itself and recurse without end. The same holds for every later call whose
// name the seam shares.
LONG RegFlushKey(HKEY key) { return ::RegFlushKey(Native(key)); }

LONG RegCloseKey(HKEY key) { return ::RegCloseKey(Native(key)); }

DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_text,
                              char* buffer, DWORD size, const char* file_name) {
  return ::GetPrivateProfileStringA(section, key, default_text, buffer, size, file_name);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file_name) {
  return ::WritePrivateProfileStringA(section, key, value, file_name);
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return ::WriteProfileStringA(section, key, value);
}

HFILE OpenFile(const char* file_name, OFSTRUCT* info, UINT style) {
  // Only the sizes are checked: the build fails if the seam's record and the real one differ in
  // size, which would let the call write past the caller's record through the cast.
  static_assert(sizeof(OFSTRUCT) == sizeof(::OFSTRUCT));
  return ::OpenFile(file_name, reinterpret_cast<::OFSTRUCT*>(info), style);
}

BOOL CopyFile(const char* existing_file, const char* new_file, BOOL fail_if_exists) {
  return ::CopyFileA(existing_file, new_file, fail_if_exists);
}

BOOL DeleteFile(const char* file_name) { return ::DeleteFileA(file_name); }

BOOL CreateDirectory(const char* path, void* security_attributes) {
  // A null security_attributes stays null through the static_cast, giving the default security.
  return ::CreateDirectoryA(path, static_cast<::LPSECURITY_ATTRIBUTES>(security_attributes));
}

BOOL RemoveDirectory(const char* path) { return ::RemoveDirectoryA(path); }

UINT SetErrorMode(UINT mode) { return ::SetErrorMode(mode); }

HANDLE FindFirstFile(const char* file_name, WIN32_FIND_DATA* data) {
  // As for OFSTRUCT, a size mismatch stops the build before the find record is filled through the
  // cast.
  static_assert(sizeof(WIN32_FIND_DATA) == sizeof(::WIN32_FIND_DATAA));
  return ::FindFirstFileA(file_name, reinterpret_cast<::WIN32_FIND_DATAA*>(data));
}

BOOL FindClose(HANDLE find) { return ::FindClose(find); }

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  return ::GetModuleFileNameA(reinterpret_cast<::HMODULE>(module), buffer, size);
}

// Returns the length written without its NUL, or the size needed when the buffer is too small,
// passed on unchanged.
UINT GetWindowsDirectory(char* buffer, UINT size) { return ::GetWindowsDirectoryA(buffer, size); }

UINT GetSystemDirectory(char* buffer, UINT size) { return ::GetSystemDirectoryA(buffer, size); }

DWORD GetTempPath(DWORD size, char* buffer) { return ::GetTempPathA(size, buffer); }

DWORD GetShortPathName(const char* long_path, char* short_path, DWORD size) {
  return ::GetShortPathNameA(long_path, short_path, size);
}

HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST* list) {
  // The list the shell allocates comes back as the seam's opaque PIDLIST; it is later released
  // with ILFree.
  return ::SHGetSpecialFolderLocation(reinterpret_cast<::HWND>(owner), csidl,
                                      reinterpret_cast<::LPITEMIDLIST*>(list));
}

BOOL SHGetPathFromIDList(PIDLIST list, char* path) {
  return ::SHGetPathFromIDListA(reinterpret_cast<::LPCITEMIDLIST>(list), path);
}

void ILFree(PIDLIST list) {
  // Through the shell's allocator, so the library needs nothing beyond shell32.
  ::IMalloc* allocator = nullptr;
  // A null list does nothing, and when SHGetMalloc fails nothing is freed; Release drops the
  // reference SHGetMalloc added to the allocator.
  if (list != nullptr && SUCCEEDED(::SHGetMalloc(&allocator))) {
    allocator->Free(list);
    allocator->Release();
  }
}

HWND FindWindow(const char* class_name, const char* window_name) {
  // The real HWND is reinterpreted into the seam's opaque type; a null result, no window found,
  // stays null.
  return reinterpret_cast<HWND>(::FindWindowA(class_name, window_name));
}

UINT RegisterWindowMessage(const char* name) { return ::RegisterWindowMessageA(name); }

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::PostMessageA(reinterpret_cast<::HWND>(window), message, wparam, lparam);
}

LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                           UINT timeout_ms, DWORD_PTR* result) {
  // HWND_BROADCAST's value 0xFFFF passes through the cast unchanged, so a broadcast reaches every
  // top-level window as in the real call.
  return ::SendMessageTimeoutA(reinterpret_cast<::HWND>(window), message, wparam, lparam, flags,
                               timeout_ms, reinterpret_cast<::PDWORD_PTR>(result));
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return ::MessageBoxA(reinterpret_cast<::HWND>(owner), text, caption, type);
}

// A variadic function cannot hand its ... to another, so the arguments are collected into a
// va_list and given to wvsprintfA, the va_list form; va_end must follow before returning.
int wsprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = ::wvsprintfA(buffer, format, arguments);
  va_end(arguments);
  return length;
}

int AddFontResource(const char* file_name) { return ::AddFontResourceA(file_name); }

BOOL RemoveFontResource(const char* file_name) { return ::RemoveFontResourceA(file_name); }

BOOL CreateScalableFontResource(DWORD hidden, const char* font_resource_file,
                                const char* font_file, const char* current_path) {
  return ::CreateScalableFontResourceA(hidden, font_resource_file, font_file, current_path);
}

DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size) {
  return ::GetEnvironmentVariableA(name, buffer, size);
}

BOOL SetEnvironmentVariable(const char* name, const char* value) {
  return ::SetEnvironmentVariableA(name, value);
}

HANDLE CreateFile(const char* file_name, DWORD access, DWORD share_mode, void* security_attributes,
                  DWORD creation_disposition, DWORD flags, HANDLE template_file) {
  // template_file is a void* HANDLE on both sides, so it needs no cast; only the security
  // attributes do.
  return ::CreateFileA(file_name, access, share_mode,
                       static_cast<::LPSECURITY_ATTRIBUTES>(security_attributes),
                       creation_disposition, flags, template_file);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void* overlapped) {
  // written is reinterpreted like the registry's DWORD pointers; overlapped, a void* in the seam,
  // becomes LPOVERLAPPED by static_cast.
  return ::WriteFile(file, buffer, bytes, reinterpret_cast<::DWORD*>(written),
                     static_cast<::LPOVERLAPPED>(overlapped));
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                OVERLAPPED* overlapped) {
  // The seam's OVERLAPPED mirrors the real layout; the size check guards the cast through which
  // LockFileEx reads the lock's offset.
  static_assert(sizeof(OVERLAPPED) == sizeof(::OVERLAPPED));
  return ::LockFileEx(file, flags, reserved, bytes_low, bytes_high,
                      reinterpret_cast<::LPOVERLAPPED>(overlapped));
}

BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                  OVERLAPPED* overlapped) {
  // No size check here: the one in LockFileEx already covers the same record.
  return ::UnlockFileEx(file, reserved, bytes_low, bytes_high,
                        reinterpret_cast<::LPOVERLAPPED>(overlapped));
}

BOOL CloseHandle(HANDLE object) { return ::CloseHandle(object); }

void GetLocalTime(SYSTEMTIME* time) {
  // The real call fills all eight WORD fields through the cast; the check keeps the two records
  // the same size.
  static_assert(sizeof(SYSTEMTIME) == sizeof(::SYSTEMTIME));
  ::GetLocalTime(reinterpret_cast<::SYSTEMTIME*>(time));
}

DWORD GetCurrentProcessId() { return ::GetCurrentProcessId(); }

UINT GetACP() { return ::GetACP(); }

// Flags 0: the block is not zeroed, and failure returns null rather than raising an exception.
void* HeapAlloc(std::size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }

void HeapFree(void* block) {
  // Null is skipped so callers may free a failed allocation without a check.
  if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

}  // namespace platform
