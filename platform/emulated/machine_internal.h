// Functions the parts of the model machine call in one another; not for the command or the tests.
// The parts: faults.cpp, registry.cpp, host_files.cpp, files.cpp, folders.cpp, heap.cpp,
// desktop.cpp, and machine.cpp (life cycle and configuration); their state is machine_state.h.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winrules/profile.h"
#include "winrules/winpath.h"
#include "platform/platform.h"

namespace emu {
namespace profile = winrules::profile;
namespace winpath = winrules::winpath;
}  // namespace emu

namespace emu::internal {

// Faults (faults.cpp): counts a call of `operation` and returns the error it must fail with when
// a fault fires.
std::optional<platform::LONG> Check(std::string_view operation);
// The same for the install log's own calls: counted for CallCount, but neither recorded nor
// counted among all calls, and failed only by a fault planted under their own name.
std::optional<platform::LONG> CheckQuiet(std::string_view operation);

// Host files (host_files.cpp). The host path of a Windows path (relative ones against `base`),
// or nullopt when it cannot be mapped below the root. Existing components take their on-disk
// spelling.
std::optional<std::string> MapWindowsPath(std::string_view windows_path,
                                          std::string_view base = "C:\\");
std::optional<std::string> MapPath(const winpath::Path& path, std::vector<std::string>* names);

// A profile file is parsed once and reused while unchanged; the machine's own writes to a file
// must drop it from that cache with ForgetProfile.
const profile::Document* LoadProfile(const std::string& host);
void ForgetProfile(const std::string& host);
bool WriteHostFileAtomically(const std::string& host, std::string_view bytes);
std::optional<std::string> ReadHostFile(const std::string& host);
// The parsed profile file a Windows path names, or null when it is missing, locked or unreadable.
const profile::Document* ProfileByName(const std::string& windows_path);

// The 8.3 alias the machine gives the entry `name` of the host folder `folder`, or empty when the
// name already is 8.3 or the machine makes no 8.3 names.
std::string AlternateName(const std::string& folder, const std::string& name);

// The registry (registry.cpp): an empty tree with its roots and no open handle.
void ResetRegistry();

// The desktop (desktop.cpp): saved with the machine's configuration as extra sections, whose
// lines come back through LoadDesktopLine (false for a line it cannot read).
std::string DesktopText();
bool LoadDesktopLine(const std::string& section, const std::string& line);

// Files (files.cpp). A locked file cannot be opened, so it cannot be read either.
bool IsFileLocked(const std::string& host);

// Signals (machine_lock.cpp): a signal that ends the process first takes this guard, which a save
// holds while it writes and the temporary machines' folders are listed and removed under.
std::mutex& SignalGuard();
void AddTemporaryFolder(const std::string& folder);
// Removes the folder (made writable first) and forgets it, under the guard.
void RemoveTemporaryFolder(const std::string& folder);
// Forgets it, leaving the folder where it is.
void ForgetTemporaryFolder(const std::string& folder);

// Called by Save while it holds the save lock, after the first of the machine's two files is in
// place and before the second is written: the tests look at the lock and the files there.
std::function<void()>& SaveMidway();

// A record lock on the first byte of a machine folder's lock file, apart from the writer's
// flock: exclusive while a save writes the machine's two files, shared while a reader reads or
// copies them, so that no reader sees one file from before a save and one from after. A folder
// without a lock file has had no writer that locks; nothing is locked then.
class SaveLock {
 public:
  SaveLock(const std::string& root, bool exclusive);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  int file_ = -1;
};

}  // namespace emu::internal
