// Host error numbers turned into the Win32 errors of the model machine; one table, nothing else.
#include "platform/emulated/errors.h"

#include <cerrno>

namespace emu {
namespace {

struct HostError {
  int host;
  platform::LONG win32;
};

constexpr HostError kHostErrors[] = {
    {ENOENT, platform::ERROR_FILE_NOT_FOUND},
    {ENOTDIR, platform::ERROR_PATH_NOT_FOUND},  // a file where a folder should be on the way
    {EACCES, platform::ERROR_ACCESS_DENIED},
    {EPERM, platform::ERROR_ACCESS_DENIED},
    {EROFS, platform::ERROR_ACCESS_DENIED},
    {EISDIR, platform::ERROR_ACCESS_DENIED},  // a folder taken for a file, as DeleteFile says
    {EBUSY, platform::ERROR_SHARING_VIOLATION},
    {ETXTBSY, platform::ERROR_SHARING_VIOLATION},
    {ENOTEMPTY, platform::ERROR_DIR_NOT_EMPTY},
    {EEXIST, platform::ERROR_ALREADY_EXISTS},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {ENAMETOOLONG, kErrorFilenameTooLong},
    {ENOMEM, platform::ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, platform::ERROR_INVALID_PARAMETER},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EXDEV, kErrorNotSameDevice},
    {EIO, kErrorGenFailure},
};

}  // namespace

platform::LONG Win32Error(int host_errno) {
  for (const HostError& error : kHostErrors) {
    if (error.host == host_errno) return error.win32;
  }
  return kErrorGenFailure;
}

}  // namespace emu
