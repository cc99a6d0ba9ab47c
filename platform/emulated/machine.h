// Model of a Windows machine behind the platform seam; no host path leaks out of it.
// The registry lives in memory (loaded from and saved to REGEDIT4 text); drive C: is a folder
// below the machine's root on the host.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emulated/regfile.h"
#include "platform/platform.h"

namespace emu {

// Folders a fresh machine is made with. Paths are Windows paths on the machine.
struct Config {
  std::string windows_dir = "C:\\WINDOWS";
  std::string system_dir = "C:\\WINDOWS\\SYSTEM";
  std::string temp_dir = "C:\\WINDOWS\\TEMP\\";
  std::string program_files_dir = "C:\\Program Files";
  std::map<int, std::string> shell_folders = DefaultShellFolders();

  static std::map<int, std::string> DefaultShellFolders();
};

// Starts a fresh machine below `host_root` (created if missing): the configured folders exist,
// the registry holds only the "ProgramFilesDir" value. Returns false with `error` set on failure.
bool Boot(const std::string& host_root, const Config& config, std::string* error);

// Opens an existing machine saved below `host_root` (its config and registry files).
bool Open(const std::string& host_root, std::string* error);

// Saves the registry (atomically: a temporary file, then a rename) and the configuration.
bool Save(std::string* error);

const Config& CurrentConfig();
const std::string& HostRoot();

// The registry as REGEDIT4 keys, in tree order (HKEY_CLASSES_ROOT lies in HKEY_LOCAL_MACHINE).
std::vector<regfile::Key> RegistrySnapshot();
// Replaces the registry by `keys` (a snapshot or a parsed file).
void RestoreRegistry(const std::vector<regfile::Key>& keys);

// Registry handles currently open (predefined keys do not count).
int OpenKeyHandles();

// The host path of a Windows path on this machine, or nullopt for a path that cannot be mapped
// (another drive, a UNC or device name). Existing components are matched without regard to case.
std::optional<std::string> HostPath(std::string_view windows_path);

// Files, for the command and the tests: whole-file writes and reads of machine paths.
bool WriteFile(std::string_view windows_path, std::string_view bytes);
std::optional<std::string> ReadFile(std::string_view windows_path);
bool CreateFolders(std::string_view windows_path);

// Faults: make the n-th call (1-based, counted from now) of `operation` fail with `error`,
// touching nothing; `persistent` keeps it failing from then on.
void FailCall(std::string_view operation, int nth, platform::LONG error, bool persistent = false);
void ClearFaults();
// Calls made of `operation` since the last ClearFaults (any operation when empty).
int CallCount(std::string_view operation = {});

// Answer for a short-path request on a machine without 8.3 names (the long path comes back).
void SetShortNamesEnabled(bool enabled);

}  // namespace emu
