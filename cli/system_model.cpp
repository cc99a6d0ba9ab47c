// The model machine, for the Linux build.
#include "cli/system.h"

#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "cli/status.h"
#include "office/office.h"
#include "platform/emulated/machine.h"
#include "platform/platform.h"
#include "winrules/ascii.h"

namespace ardentix::cli {

namespace fs = std::filesystem;

std::optional<std::string> ReadMachineFile(const std::string& path) { return emu::ReadFile(path); }

std::optional<std::string> HandOver(const std::string& path, const std::string&) {
  return FileOnMachine(path);
}

std::vector<winrules::regfile::Key> ReadRegistry(
    const std::function<std::vector<ScriptKey>()>&) {
  return emu::RegistrySnapshot();
}

FileTree ReadFiles(const std::vector<std::string>&, const std::vector<std::string>&) {
  return emu::FileSnapshot();
}

bool IsFolder(const std::string& path) {
  const std::optional<std::string> host = emu::HostPath(path);
  std::error_code error;
  return host && std::filesystem::is_directory(*host, error);
}

bool IsFile(const std::string& path) {
  const std::optional<std::string> host = emu::HostPath(path);
  std::error_code error;
  return host && std::filesystem::is_regular_file(*host, error);
}

std::optional<std::string> WindowsFolder() { return emu::CurrentConfig().windows_dir; }

bool KeepChanges() { return SaveMachine(); }

// SRC as the installer is to see it: a machine folder as it is; a host folder's three files are
// copied first into a folder of its name under the machine's Program Files, which then stands for
// SRC. The add-in is registered from there and must stay: a temporary folder would not do.
std::optional<std::string> HandOverFolder(const std::string& source, int* status) {
  if (IsMachinePath(source)) return source;
  std::error_code error;
  if (!fs::is_directory(source, error)) {
    *status = Complain("the source " + source +
                           " is not a folder of this host (nor a folder on the machine, such "
                           "as C:\\TRANS)",
                       kExitMachine);
    return std::nullopt;
  }
  // "dist", "dist/" and "." (in dist) all name the folder dist.
  fs::path host = fs::absolute(source, error).lexically_normal();
  if (!host.has_filename()) host = host.parent_path();
  std::string name;
  std::string fault = MachineFileName(host.filename().string(), &name);
  std::string folder = emu::CurrentConfig().program_files_dir;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  folder += "\\" + name;
  if (fault.empty()) fault = MachinePathFault(folder);
  if (name.empty() || !fault.empty()) {
    *status = Complain("cannot name a folder on the machine after " + source +
                           (fault.empty() ? "" : " (" + fault + ")") +
                           ": copy it in first (ardentix copy-in " + ShellWord(source) +
                           " 'C:\\Program Files\\Example') and give that folder",
                       kExitMachine);
    return std::nullopt;
  }
  for (const char* name : {office::kTemplateName, office::kAddInName, office::kLibraryName}) {
    std::optional<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
      if (entry.is_regular_file(error) &&
          winrules::EqualsIgnoringCase(entry.path().filename().string(), name)) {
        found = entry.path().string();
      }
    }
    if (!found) {
      std::cout << "no " << name << " in " << source << " to copy\n";
      // A copy left there by an earlier run must not stand in for it.
      const std::string stale = folder + "\\" + name;
      if (IsFile(stale) && platform::DeleteFile(stale.c_str()) != 0) {
        std::cout << "removed " << stale << ", left by an earlier copy\n";
      }
      continue;
    }
    if (!FileOnMachine(*found, folder)) {
      *status = kExitMachine;
      return std::nullopt;
    }
  }
  return folder;
}


std::string TraceBefore(const std::string& script, const ArdentixScriptContext& context,
                        bool undo) {
  return TraceScript(script, context, undo);
}

std::string TraceRun(const std::string& script, const ArdentixScriptContext& context, bool undo,
                     int result, const std::vector<winrules::regfile::Key>& before,
                     const std::string& traced_before) {
  if (result != 0) return traced_before;
  // Replayed entry by entry from the state before, to find the one that failed.
  const std::vector<winrules::regfile::Key> after = emu::RegistrySnapshot();
  emu::RestoreRegistry(before);
  const std::optional<std::size_t> stop = FindStop(script, context, undo);
  emu::RestoreRegistry(before);
  std::string trace = TraceScript(script, context, undo, stop);
  emu::RestoreRegistry(after);
  return trace;
}

}  // namespace ardentix::cli
