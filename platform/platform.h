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
using WORD = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using HANDLE = void*;

struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
struct ITEMIDLIST__;
using PIDLIST = ITEMIDLIST__*;
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;

// Predefined keys carry the same bit patterns as in <windows.h> (sign-extended on 64-bit).
inline HKEY PredefinedKey(std::uint32_t value) {
  return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}
// A predefined key as a constant the compiler can build into the library: it becomes the HKEY
// wherever one is wanted. (An HKEY variable would need start-up code to be set, since the
// conversion from a number cannot be made at compile time, and the library has none.)
struct PredefinedKeyValue {
  std::uint32_t value;
  operator HKEY() const { return PredefinedKey(value); }
};
inline constexpr PredefinedKeyValue HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr PredefinedKeyValue HKEY_CURRENT_USER{0x80000001u};
inline constexpr PredefinedKeyValue HKEY_LOCAL_MACHINE{0x80000002u};
inline constexpr PredefinedKeyValue HKEY_USERS{0x80000003u};
inline constexpr PredefinedKeyValue HKEY_PERFORMANCE_DATA{0x80000004u};
inline constexpr PredefinedKeyValue HKEY_CURRENT_CONFIG{0x80000005u};
inline constexpr PredefinedKeyValue HKEY_DYN_DATA{0x80000006u};

constexpr DWORD kMaxPath = 260;  // MAX_PATH

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_NOACCESS = 998;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;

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

// OpenFile (kernel32): the result record, its styles and its failure value.
constexpr int kOfsMaxPathName = 128;  // OFS_MAXPATHNAME
struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  char szPathName[kOfsMaxPathName];
};
constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_EXIST = 0x4000;
constexpr HFILE HFILE_ERROR = -1;

// SetErrorMode flags.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// FindFirstFile's record (the layout of WIN32_FIND_DATAA).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[kMaxPath];
  char cAlternateFileName[14];
};
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Windows and messages (user32).
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xFFFF));
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;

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

// Writes (or with a null value deletes) one entry of a profile file; creates the file when
// missing. WriteProfileString writes WIN.INI in the Windows folder.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file_name);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

// Files (kernel32).
HFILE OpenFile(const char* file_name, OFSTRUCT* info, UINT style);
BOOL CopyFile(const char* existing_file, const char* new_file, BOOL fail_if_exists);
BOOL DeleteFile(const char* file_name);
BOOL CreateDirectory(const char* path, void* security_attributes);
BOOL RemoveDirectory(const char* path);
UINT SetErrorMode(UINT mode);
HANDLE FindFirstFile(const char* file_name, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);
// The host process's executable when `module` is null.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);

// Folders and paths (kernel32).
UINT GetWindowsDirectory(char* buffer, UINT size);
UINT GetSystemDirectory(char* buffer, UINT size);
DWORD GetTempPath(DWORD size, char* buffer);
DWORD GetShortPathName(const char* long_path, char* short_path, DWORD size);

// Shell special folders (shell32). The identifier list is released with ILFree.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST* list);
BOOL SHGetPathFromIDList(PIDLIST list, char* path);
void ILFree(PIDLIST list);

// Windows and messages (user32). FindWindow looks among top-level windows only.
HWND FindWindow(const char* class_name, const char* window_name);
UINT RegisterWindowMessage(const char* name);
BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Sends and waits, at most `timeout_ms` for each window; with SMTO_ABORTIFHUNG a hung window is
// passed over at once. Zero when the send failed or timed out.
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                           UINT timeout_ms, DWORD_PTR* result);
// The button chosen, or 0 when the box could not be shown.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Formats into `buffer` as wsprintfA does (at most 1,024 bytes with the NUL; no size is given, so
// the caller's buffer must hold what the format can produce). Returns the characters written.
int wsprintf(char* buffer, const char* format, ...);

// Font resources (gdi32).
int AddFontResource(const char* file_name);
BOOL RemoveFontResource(const char* file_name);
BOOL CreateScalableFontResource(DWORD hidden, const char* font_resource_file,
                                const char* font_file, const char* current_path);

// The install log's own calls (kernel32): the process's environment, clock and id, the system
// code page, and a file opened for appending. The model machine does not count them among an
// export's calls and fails them only where a fault names them: the log is no part of what an
// export does.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_SHARE_READ = 0x0001;
constexpr DWORD FILE_SHARE_WRITE = 0x0002;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// The length of the value (without its NUL) when it fits `size`; the size it needs (with its
// NUL) when not, writing nothing; 0 when the variable is not set.
DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size);
// Sets the variable, or removes it when `value` is null.
BOOL SetEnvironmentVariable(const char* name, const char* value);
// With FILE_APPEND_DATA and no FILE_WRITE_DATA, every write lands at the file's end (on Windows
// whoever else writes to it; Wine finds the end first, so writers that race need a lock).
HANDLE CreateFile(const char* file_name, DWORD access, DWORD share_mode, void* security_attributes,
                  DWORD creation_disposition, DWORD flags, HANDLE template_file);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void* overlapped);
// A byte-range lock (the layout of OVERLAPPED gives its offset). With LOCKFILE_EXCLUSIVE_LOCK
// LockFileEx waits until no other process holds the range. The handle needs read or write access.
struct OVERLAPPED {
  std::uintptr_t Internal;
  std::uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x0002;
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                OVERLAPPED* overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                  OVERLAPPED* overlapped);
BOOL CloseHandle(HANDLE object);
void GetLocalTime(SYSTEMTIME* time);
DWORD GetCurrentProcessId();
UINT GetACP();

// Process heap (kernel32 HeapAlloc/HeapFree on the process heap). Null when it cannot allocate.
void* HeapAlloc(std::size_t bytes);
void HeapFree(void* block);

}  // namespace platform
