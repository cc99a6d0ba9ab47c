// The model machine's process calls for the install log: the environment, the clock and the id
// are the host process's own; the code page is the model's. Not counted among an export's calls.
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/emulated/machine_internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The ANSI code page the model machine's texts are read in.
constexpr UINT kModelCodePage = 1252;

}  // namespace

DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size) {
  if (emu::internal::CheckQuiet("GetEnvironmentVariable")) return 0;
  if (name == nullptr) return 0;
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  const std::size_t length = std::strlen(value);
  if (buffer == nullptr || length >= size) return static_cast<DWORD>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

BOOL SetEnvironmentVariable(const char* name, const char* value) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '=') != nullptr) return 0;
  return (value == nullptr ? ::unsetenv(name) : ::setenv(name, value, 1)) == 0 ? 1 : 0;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time == nullptr) return;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

UINT GetACP() { return kModelCodePage; }

}  // namespace platform
