// The machine session: how the command finds, opens, locks, copies and saves the machine in a
// host folder, how its messages name that machine (never by the path of a temporary copy), how it
// reads host files, and how it copies a host file into the machine for an export to read.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "cli/commands.h"
#include "cli/status.h"
#include "winrules/winpath.h"
#include "winrules/ascii.h"
#include "cli/report.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;

// How long a second writer waits for the machine before it gives up, unless ARDENTIX_LOCK_WAIT
// gives the seconds (0: do not wait).
constexpr int kDefaultLockWaitSeconds = 10;
constexpr auto kLockRetry = std::chrono::milliseconds(100);

// Temporary folders and the words messages use for them, instead of their paths.
std::map<std::string, std::string>& Names() {
  static std::map<std::string, std::string> names;
  return names;
}

emu::MachineLock& WriterLock() {
  static emu::MachineLock lock;
  return lock;
}

int LockWaitSeconds() {
  const char* text = std::getenv("ARDENTIX_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return kDefaultLockWaitSeconds;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  return *end == '\0' && seconds >= 0 && seconds <= 24 * 3600 ? static_cast<int>(seconds)
                                                               : kDefaultLockWaitSeconds;
}

// What a second writer is told about this one.
std::string Holder(std::string_view command) {
  const std::time_t now = std::time(nullptr);
  char since[16] = "";
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(since, sizeof since, "%H:%M:%S", &utc);
  return "ardentix " + std::string(command) + ", process " + std::to_string(::getpid()) +
         ", since " + since + " UTC";
}

// How to get a machine where there is none.
std::string MakeOneHint(const std::string& folder) {
  return "make one with 'ardentix --machine " + folder +
         " machine new', or give --fresh to run on a fresh temporary machine";
}

// Why `folder` holds no machine to use, said and returned as a status; kExitSuccess when it
// holds one. `kind` is what the folder holds.
int Refuse(const std::string& folder, emu::FolderKind kind, const std::string& reason) {
  switch (kind) {
    case emu::FolderKind::kMachine:
      return kExitSuccess;
    case emu::FolderKind::kMissing:
      return Complain("no machine in " + folder + " (no such folder); " + MakeOneHint(folder),
                      kExitMachine);
    case emu::FolderKind::kEmpty:
      return Complain("no machine in " + folder + " (the folder is empty); " +
                          MakeOneHint(folder),
                      kExitMachine);
    case emu::FolderKind::kOther:
      return Complain("no machine in " + folder +
                          ": the folder holds other things and no machine.ini",
                      kExitMachine);
    case emu::FolderKind::kNotFolder:
      return Complain("cannot use " + folder + " as a machine folder: " + reason, kExitMachine);
    case emu::FolderKind::kUnreadable:
      return Complain("cannot read the machine folder " + folder + ": " + reason, kExitMachine);
  }
  return kExitMachine;
}

// Takes the writer's lock of an existing folder, waiting a while for another writer to finish.
int Lock(const std::string& folder, std::string_view command) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(LockWaitSeconds());
  bool said = false;
  for (;;) {
    std::string detail;
    switch (WriterLock().TryLock(folder, Holder(command), &detail)) {
      case emu::MachineLock::Result::kHeld:
        return kExitSuccess;
      case emu::MachineLock::Result::kFailed:
        return Complain("cannot lock " + MachineName(folder) + ": " + detail, kExitMachine);
      case emu::MachineLock::Result::kBusy:
        break;
    }
    const std::string user = detail.empty() ? "another command" : detail;
    if (std::chrono::steady_clock::now() >= give_up) {
      return Complain(MachineName(folder) + " is busy (used by " + user +
                          "); run this again once that has finished",
                      kExitMachine);
    }
    if (!said) {
      std::cerr << "ardentix: waiting for " << MachineName(folder) << ", used by " << user
                << "\n";
      said = true;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

// What a machine consists of in its folder; anything else there is left alone.
constexpr const char* kMachineParts[] = {"drive_c", "machine.ini", "registry.reg"};

bool RemoveParts(const std::string& folder, std::string* error) {
  for (const char* part : kMachineParts) {
    std::error_code code;
    fs::remove_all(fs::path(folder) / part, code);
    if (code) {
      *error = std::string(part) + ": " + code.message();
      return false;
    }
  }
  return true;
}

// Removes what a failed start of a fresh machine made: the whole folder when it made the folder,
// else the machine's own files in it.
void Unmake(const std::string& folder, bool made_folder) {
  std::error_code ignored;
  std::string unused;
  WriterLock().Unlock();
  if (made_folder) {
    fs::remove_all(folder, ignored);
    return;
  }
  RemoveParts(folder, &unused);
  fs::remove(fs::path(folder) / emu::kLockFileName, ignored);
}

// Makes the missing machine folder `folder`. Its parent must be there: a folder under one that
// is missing is most likely a typo, and making the whole chain would leave a machine where no
// one looks for it. kExitSuccess, or kExitMachine after saying why nothing was made.
int MakeMachineFolder(const std::string& folder) {
  fs::path path(folder);
  if (!path.has_filename()) path = path.parent_path();  // "dir/" names "dir"
  const fs::path parent = path.parent_path();
  std::error_code code;
  if (!parent.empty() && !fs::is_directory(parent, code)) {
    return Complain("cannot make the machine folder " + folder + ": the folder " +
                        parent.string() + " is not there (make it first, or check the name)",
                    kExitMachine);
  }
  fs::create_directory(path, code);
  if (code) {
    return Complain("cannot make the machine folder " + folder + ": " + code.message(),
                    kExitMachine);
  }
  return kExitSuccess;
}

// A machine started here and not yet saved: removed when its first save fails.
struct Unsaved {
  std::string folder;
  bool made_folder = false;
};
std::optional<Unsaved>& StartedMachine() {
  static std::optional<Unsaved> started;
  return started;
}

// The machine just opened: messages made from its host root (as Open spells it) name it as
// `folder` is named.
void Remember(const std::string& folder) {
  if (emu::HostRoot() != folder) Names()[emu::HostRoot()] = MachineName(folder);
}

}  // namespace

std::string MachineName(const std::string& folder) {
  const auto found = Names().find(folder);
  return found != Names().end() ? found->second : "the machine in " + folder;
}

int CheckMachine(const std::string& folder) {
  if (folder.empty()) return UsageError("", "--machine needs a folder, not an empty name");
  std::string reason;
  return Refuse(folder, emu::InspectFolder(folder, &reason), reason);
}

int OpenToRead(const std::string& folder) {
  if (const int status = CheckMachine(folder); status != kExitSuccess) return status;
  std::string error;
  if (!emu::Open(folder, &error)) {
    return Complain("cannot open " + MachineName(folder) + ": " + error, kExitMachine);
  }
  Remember(folder);
  return kExitSuccess;
}

int OpenToChange(const std::string& folder, std::string_view command) {
  if (folder.empty()) return UsageError("", "--machine needs a folder, not an empty name");
  std::string reason;
  emu::FolderKind kind = emu::InspectFolder(folder, &reason);
  if (kind != emu::FolderKind::kMissing && kind != emu::FolderKind::kEmpty) {
    if (const int status = Refuse(folder, kind, reason); status != kExitSuccess) return status;
  }
  const bool made_folder = kind == emu::FolderKind::kMissing;
  if (made_folder) {
    if (const int status = MakeMachineFolder(folder); status != kExitSuccess) return status;
  }
  if (const int status = Lock(folder, command); status != kExitSuccess) {
    if (made_folder) Unmake(folder, true);
    return status;
  }
  // A folder this user cannot write is said up front, not by the first write that fails.
  if (::access(folder.c_str(), W_OK) != 0) {
    const std::string why = std::generic_category().message(errno);
    return Complain("cannot change " + MachineName(folder) + ": " + why, kExitMachine);
  }
  // Another writer may have made the machine while this one waited.
  kind = emu::InspectFolder(folder, &reason);
  std::string error;
  if (kind == emu::FolderKind::kMachine) {
    if (!emu::Open(folder, &error)) {
      return Complain("cannot open " + MachineName(folder) + ": " + error, kExitMachine);
    }
    Remember(folder);
    return kExitSuccess;
  }
  if (kind != emu::FolderKind::kEmpty) return Refuse(folder, kind, reason);
  if (!emu::Boot(folder, emu::Config(), &error) || !emu::Save(&error)) {
    Unmake(folder, made_folder);
    return Complain("cannot start a machine in " + folder + ": " + error, kExitMachine);
  }
  Remember(folder);
  std::cerr << "ardentix: started a fresh machine in " << folder << "\n";
  return kExitSuccess;
}

int StartMachine(const std::string& folder, const emu::Config& config, bool replace) {
  if (folder.empty()) return UsageError("", "--machine needs a folder, not an empty name");
  std::string reason;
  const emu::FolderKind kind = emu::InspectFolder(folder, &reason);
  if (kind == emu::FolderKind::kMachine && !replace) {
    return Complain("a machine exists in " + folder + " (--force replaces it)", kExitMachine);
  }
  if (kind == emu::FolderKind::kOther) {
    return Complain(folder + " holds other things and no machine; make the machine in a new or "
                             "empty folder",
                    kExitMachine);
  }
  if (kind == emu::FolderKind::kNotFolder || kind == emu::FolderKind::kUnreadable) {
    return Refuse(folder, kind, reason);
  }
  const bool made_folder = kind == emu::FolderKind::kMissing;
  if (made_folder) {
    if (const int status = MakeMachineFolder(folder); status != kExitSuccess) return status;
  }
  if (const int status = Lock(folder, "machine new"); status != kExitSuccess) {
    if (made_folder) Unmake(folder, true);
    return status;
  }
  std::string error;
  if (replace && !RemoveParts(folder, &error)) {
    return Complain("cannot remove the machine in " + folder + ": " + error, kExitMachine);
  }
  if (!emu::Boot(folder, config, &error)) {
    Unmake(folder, made_folder);
    return Complain("cannot make a machine in " + folder + ": " + error, kExitMachine);
  }
  Remember(folder);
  StartedMachine() = Unsaved{folder, made_folder};
  return kExitSuccess;
}

bool SaveMachine() {
  std::string error;
  std::optional<Unsaved> started = std::move(StartedMachine());
  StartedMachine().reset();
  if (emu::Save(&error)) return true;
  Complain(MachineName(emu::HostRoot()) + " was not saved: " + error, kExitMachine);
  if (started) Unmake(started->folder, started->made_folder);
  return false;
}

void ReleaseMachine() {
  // A machine started and never saved (an error on the way) is not left half made.
  if (std::optional<Unsaved> started = std::move(StartedMachine())) {
    StartedMachine().reset();
    Unmake(started->folder, started->made_folder);
  }
  WriterLock().Unlock();
}

int BootTemporary(emu::TemporaryMachine* fresh) {
  std::string error;
  if (!fresh->ok()) {
    return Complain("cannot make a temporary machine: " + fresh->error(), kExitMachine);
  }
  if (!fresh->Boot(emu::Config(), &error) || !emu::Save(&error)) {
    return Complain("cannot start a temporary machine: " + error, kExitMachine);
  }
  Names()[fresh->folder()] = "a fresh temporary machine";
  Remember(fresh->folder());
  return kExitSuccess;
}

int CopyMachine(const std::string& folder, emu::TemporaryMachine* copy) {
  if (const int status = CheckMachine(folder); status != kExitSuccess) return status;
  std::string error;
  if (!copy->ok()) {
    return Complain("cannot make a temporary copy of " + MachineName(folder) + ": " +
                        copy->error(),
                    kExitMachine);
  }
  if (!copy->CopyFrom(folder, &error)) {
    return Complain("cannot copy " + MachineName(folder) + ": " + error, kExitMachine);
  }
  Names()[copy->folder()] = "the copy of " + MachineName(folder);
  return OpenToRead(copy->folder());
}

namespace {

// The machine path of a script: a host file is first copied into `folder` on the machine (made
// when missing), the temporary folder when empty.
std::optional<std::string> ScriptOnMachine(const std::string& script, const std::string& folder) {
  if (IsMachinePath(script)) return script;
  const std::string host_name = fs::path(script).filename().string();
  std::string reason = "it is a folder";
  const std::optional<std::string> bytes =
      host_name.empty() ? std::nullopt : ReadHostFile(script, &reason);
  if (!bytes) {
    std::cerr << "ardentix: cannot read the script " << script << ": " << reason << "\n";
    return std::nullopt;
  }
  std::string name;
  if (const std::string fault = MachineFileName(host_name, &name); !fault.empty()) {
    std::cerr << "ardentix: cannot copy " << script << " into the machine: " << fault << "\n";
    return std::nullopt;
  }
  std::string target = folder.empty() ? emu::CurrentConfig().temp_dir : folder;
  if (!folder.empty() && !emu::CreateFolders(folder)) {
    std::cerr << "ardentix: cannot create the folder " << folder << " on the machine\n";
    return std::nullopt;
  }
  if (!target.empty() && target.back() != '\\') target += '\\';
  target += name;
  errno = 0;
  if (!emu::WriteFile(target, *bytes)) {
    const int why = errno;
    std::cerr << "ardentix: cannot copy " << script << " to " << target
              << (why != 0 ? ": " + std::generic_category().message(why) : "") << "\n";
    return std::nullopt;
  }
  std::cout << "copied " << script << " to " << DisplayBytes(target) << "\n";
  return target;
}

std::vector<std::string>& CopiedFiles() {
  static std::vector<std::string> files;
  return files;
}
}  // namespace

std::optional<std::string> FileOnMachine(const std::string& path, const std::string& folder) {
  std::optional<std::string> on_machine = ScriptOnMachine(path, folder);
  if (on_machine && on_machine != path) {
    // FileSnapshot spells paths as they are on disk.
    for (const auto& [listed, content] : emu::FileSnapshot()) {
      if (winrules::EqualsIgnoringCase(listed, *on_machine)) CopiedFiles().push_back(listed);
    }
  }
  return on_machine;
}

const std::vector<std::string>& FilesCopiedIn() { return CopiedFiles(); }

}  // namespace ardentix::cli
