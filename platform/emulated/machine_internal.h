// Shared between the parts of the model machine (machine.cpp, files.cpp, desktop.cpp); not for
// the command or the tests, which use machine.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "winrules/profile.h"
#include "winrules/winpath.h"
#include "platform/platform.h"

namespace emu {
namespace profile = winrules::profile;
namespace winpath = winrules::winpath;
}  // namespace emu

namespace emu::internal {

// Counts a call of `operation` and returns the error it must fail with when a fault fires.
std::optional<platform::LONG> Check(std::string_view operation);

// The host path of a Windows path (relative ones against `base`), or nullopt when it cannot be
// mapped below the root. Existing components take their on-disk spelling.
std::optional<std::string> MapWindowsPath(std::string_view windows_path,
                                          std::string_view base = "C:\\");
std::optional<std::string> MapPath(const winpath::Path& path, std::vector<std::string>* names);

// Host file helpers. A profile file is parsed once and reused while unchanged; the machine's own
// writes to a file must drop it from that cache with ForgetProfile.
const profile::Document* LoadProfile(const std::string& host);
void ForgetProfile(const std::string& host);
bool WriteHostFileAtomically(const std::string& host, std::string_view bytes);
std::optional<std::string> ReadHostFile(const std::string& host);

// The 8.3 alias the machine gives the entry `name` of the host folder `folder`, or empty when the
// name already is 8.3 or the machine makes no 8.3 names.
std::string AlternateName(const std::string& folder, const std::string& name);

// Copies a text into a caller's buffer as the folder queries do: the length without the NUL, or
// the size needed with it when the buffer is too small (then nothing is written).
platform::DWORD CopyOut(const std::string& text, char* buffer, platform::DWORD size);

// Desktop state (desktop.cpp): dropped on boot; saved with the machine's configuration as extra
// sections, whose lines come back through LoadDesktopLine (false for a line it cannot read).
void ResetDesktop();
std::string DesktopText();
bool LoadDesktopLine(const std::string& section, const std::string& line);

// File states (files.cpp): locked and read-only marks and the error mode, dropped on boot and open.
void ResetFiles();
// A locked file cannot be opened, so it cannot be read either.
bool IsFileLocked(const std::string& host);

}  // namespace emu::internal
