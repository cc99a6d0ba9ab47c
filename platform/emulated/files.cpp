// The model machine's files, profile writes and the host process (see machine_internal.h).
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"

namespace emu {
namespace internal {
void ResetFiles() {}
}  // namespace internal

std::map<std::string, std::optional<std::string>> FileSnapshot() { return {}; }
bool SetFileLocked(std::string_view, bool) { return false; }
bool SetFileReadOnly(std::string_view, bool) { return false; }
platform::UINT ErrorMode() { return 0; }
}  // namespace emu

// Not yet modelled: every call fails.
namespace platform {
BOOL WritePrivateProfileString(const char*, const char*, const char*, const char*) { return 0; }
BOOL WriteProfileString(const char*, const char*, const char*) { return 0; }
HFILE OpenFile(const char*, OFSTRUCT*, UINT) { return HFILE_ERROR; }
BOOL CopyFile(const char*, const char*, BOOL) { return 0; }
BOOL DeleteFile(const char*) { return 0; }
BOOL CreateDirectory(const char*, void*) { return 0; }
BOOL RemoveDirectory(const char*) { return 0; }
UINT SetErrorMode(UINT) { return 0; }
HANDLE FindFirstFile(const char*, WIN32_FIND_DATA*) { return INVALID_HANDLE_VALUE; }
BOOL FindClose(HANDLE) { return 0; }
DWORD GetModuleFileName(HMODULE, char*, DWORD) { return 0; }
}  // namespace platform
