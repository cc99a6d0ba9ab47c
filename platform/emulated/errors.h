// The model machine's error vocabulary: every Win32 code it gives, host errors turned into them.
#pragma once

#include "platform/platform.h"

namespace emu {

// The codes the model gives, and when. The ones platform.h names are used under those names;
// the rest are named here.
//
//   ERROR_FILE_NOT_FOUND       2    a missing file, key or value
//   ERROR_PATH_NOT_FOUND       3    a missing folder on the way to a file
//   ERROR_ACCESS_DENIED        5    a folder opened as a file, a read-only file deleted or
//                                   written, a root key or a key with subkeys deleted
//   ERROR_INVALID_HANDLE       6    a registry handle that names nothing open
//   ERROR_INVALID_DATA        13    a name too long for OpenFile's record
//   ERROR_SHARING_VIOLATION   32    a file another process holds open without sharing
//   ERROR_INVALID_PARAMETER   87    an argument the call refuses
//   ERROR_INVALID_NAME       123    a file name followed by a backslash
//   ERROR_BAD_PATHNAME       161    a registry path that starts with a backslash
//   ERROR_MORE_DATA          234    a buffer too small for a value or a name
//   ERROR_NO_MORE_ITEMS      259    enumeration past the last subkey
//   ERROR_NOACCESS           998    data that is not there for a size that says it is
//   ERROR_KEY_DELETED       1018    a handle to a key deleted since it was opened
//   E_FAIL, E_INVALIDARG            the shell folder calls (HRESULTs)
//   and, from host errors, those of Win32Error below. Calls that report a failure by their result
//   alone name at the failing line the code Windows would set there (ERROR_FILE_EXISTS 80,
//   ERROR_INVALID_WINDOW_HANDLE 1400, ERROR_TIMEOUT 1460 on the desktop).
inline constexpr platform::LONG kErrorInvalidData = 13;   // ERROR_INVALID_DATA
inline constexpr platform::LONG kErrorInvalidName = 123;  // ERROR_INVALID_NAME
inline constexpr platform::LONG kErrorGenFailure = 31;    // ERROR_GEN_FAILURE
inline constexpr platform::LONG kErrorNotSameDevice = 17;     // ERROR_NOT_SAME_DEVICE
inline constexpr platform::LONG kErrorTooManyOpenFiles = 4;   // ERROR_TOO_MANY_OPEN_FILES
inline constexpr platform::LONG kErrorDiskFull = 112;         // ERROR_DISK_FULL
inline constexpr platform::LONG kErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
inline constexpr platform::HRESULT kEFail = static_cast<platform::HRESULT>(0x80004005u);
inline constexpr platform::HRESULT kEInvalidArg = static_cast<platform::HRESULT>(0x80070057u);

// The Win32 error Windows gives where the host failed with `host_errno`: ENOENT is file not
// found, EACCES and EPERM access denied, EBUSY a sharing violation, ENOTEMPTY a folder that is
// not empty, and so on. A host error without a Windows counterpart is a general failure.
platform::LONG Win32Error(int host_errno);

}  // namespace emu
