// The one seam between the subsystems and Windows: each function is the Win32 call of the same
// name (ANSI form, without the A suffix), with its argument order and results. The build links
// either platform/win32 (the real API) or platform/emulated (the model machine).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
using HRESULT = std::int32_t;
using HFILE = int;

struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
struct ITEMIDLIST__;
using PIDLIST = ITEMIDLIST__*;

// Predefined keys carry the same bit patterns as in <windows.h> (sign-extended on 64-bit).
inline HKEY PredefinedKey(std::uint32_t value) {
  return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}
inline const HKEY HKEY_CLASSES_ROOT = PredefinedKey(0x80000000u);
inline const HKEY HKEY_CURRENT_USER = PredefinedKey(0x80000001u);
inline const HKEY HKEY_LOCAL_MACHINE = PredefinedKey(0x80000002u);
inline const HKEY HKEY_USERS = PredefinedKey(0x80000003u);
inline const HKEY HKEY_PERFORMANCE_DATA = PredefinedKey(0x80000004u);
inline const HKEY HKEY_CURRENT_CONFIG = PredefinedKey(0x80000005u);
inline const HKEY HKEY_DYN_DATA = PredefinedKey(0x80000006u);

constexpr DWORD kMaxPath = 260;  // MAX_PATH

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_NOACCESS = 998;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Shell folder numbers (per-user).
constexpr int CSIDL_DESKTOP = 0x00;
constexpr int CSIDL_PROGRAMS = 0x02;
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_STARTUP = 0x07;
constexpr int CSIDL_RECENT = 0x08;
constexpr int CSIDL_SENDTO = 0x09;
constexpr int CSIDL_STARTMENU = 0x0B;
constexpr int CSIDL_FONTS = 0x14;
constexpr int CSIDL_TEMPLATES = 0x15;

// Registry (advapi32).
LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* result);
LONG RegCreateKey(HKEY key, const char* sub_key, HKEY* result);
LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* data_size);
LONG RegSetValue(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD data_size);
LONG RegSetValueEx(HKEY key, const char* value_name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD data_size);
LONG RegDeleteValue(HKEY key, const char* value_name);
LONG RegDeleteKey(HKEY key, const char* sub_key);
LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD name_size);
LONG RegFlushKey(HKEY key);
LONG RegCloseKey(HKEY key);

// Profile (INI) files (kernel32).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_text,
                              char* buffer, DWORD size, const char* file_name);

// Folders and paths (kernel32).
UINT GetWindowsDirectory(char* buffer, UINT size);
UINT GetSystemDirectory(char* buffer, UINT size);
DWORD GetTempPath(DWORD size, char* buffer);
DWORD GetShortPathName(const char* long_path, char* short_path, DWORD size);

// Shell special folders (shell32). The identifier list is released with ILFree.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST* list);
BOOL SHGetPathFromIDList(PIDLIST list, char* path);
void ILFree(PIDLIST list);

// Process heap (kernel32 HeapAlloc/HeapFree on the process heap). Null when it cannot allocate.
void* HeapAlloc(std::size_t bytes);
void HeapFree(void* block);

}  // namespace platform
