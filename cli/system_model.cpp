// The model machine, for the Linux build.
#include "cli/system.h"

#include <filesystem>

#include "cli/commands.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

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
