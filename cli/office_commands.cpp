// install-office-support and windows: the Office installer export on the machine, and the
// machine's open top-level windows that the installer and the running-application check look for.
#include <iostream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

namespace {

// Opens a window of each --running class, calls the export with the optional source folder, closes
// those windows, and reports the registry and file changes between snapshots taken around the
// call.
int InstallOfficeSupportCommand(const ParsedArguments& parsed) {
  const std::vector<std::string>& operands = parsed.operands;
  // The folder is optional: with no operand the export gets nullptr, and with one it must satisfy
  // IsMachinePath.
  if (!operands.empty() && !IsMachinePath(operands[0])) {
    return UsageError("install-office-support",
                      "install-office-support needs a folder on the machine, such as C:\\TRANS");
  }

  // Windows opened here exist only for this run; they are closed right after the after-snapshots
  // are taken.
  std::vector<platform::HWND> opened;
  for (const std::string& class_name : parsed.Values("--running")) {
    opened.push_back(emu::OpenWindow(class_name));
    // Suppressed under --json so that standard output holds only the one JSON object.
    if (!parsed.Has("--json")) {
      std::cout << "window of class " << class_name << " open for this run\n";
    }
  }
  // Both snapshots are taken directly around the call, so the reported differences are the
  // export's own changes.
  const std::vector<winrules::regfile::Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::InstallOfficeSupport(operands.empty() ? nullptr : operands[0].c_str());
  const std::vector<winrules::regfile::Key> registry_after = emu::RegistrySnapshot();
  const FileTree files_after = emu::FileSnapshot();
  for (platform::HWND window : opened) emu::CloseWindow(window);

  if (parsed.Has("--json")) {
    std::cout << "{\"export\": \"InstallOfficeSupport\", \"result\": " << result
              << ", \"registry\": " << JsonRegistryChanges(registry_before, registry_after)
              << ", \"files\": " << JsonFileChanges(files_before, files_after) << "}\n";
    // Both output forms give success only when the export returned exactly 1; any other result
    // exits as failed.
    return result == 1 ? kExitSuccess : kExitFailed;
  }
  std::cout << "InstallOfficeSupport returned " << result << "\n"
            << DescribeChanges(registry_before, registry_after)
            << DescribeFileChanges(files_before, files_after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

// Takes the bare operands: "list", "open CLASS" or "close CLASS", with a nonempty class; anything
// else, extra operands included, is a usage error.
int WindowsCommand(const std::vector<std::string>& args) {  // its own subcommands
  if (args.size() == 1 && args[0] == "list") {
    const std::vector<emu::Window> windows = emu::Windows();
    if (windows.empty()) std::cout << "no windows open\n";
    for (const emu::Window& window : windows) {
      std::cout << window.class_name;
      if (!window.title.empty()) std::cout << " \"" << window.title << "\"";
      if (window.hung) std::cout << " (hung)";
      std::cout << "\n";
    }
    return kExitSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "open") {
    emu::OpenWindow(args[1]);
    std::cout << "opened a window of class " << args[1] << "\n";
    return kExitSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "close") {
    // Closes one window of that class; false means none was open, which is reported on stderr as a
    // failure.
    if (!emu::CloseWindowOfClass(args[1])) {
      std::cerr << "ardentix: no window of class " << args[1] << " is open\n";
      return kExitFailed;
    }
    std::cout << "closed a window of class " << args[1] << "\n";
    return kExitSuccess;
  }
  return UsageError("windows", "windows takes open CLASS, close CLASS or list");
}

}  // namespace

// Handles two command names and returns nullopt for every other name.
std::optional<int> RunOfficeCommand(const std::string& name, const ParsedArguments& args) {
  if (name == "install-office-support") return InstallOfficeSupportCommand(args);
  if (name == "windows") return WindowsCommand(args.operands);
  return std::nullopt;
}

}  // namespace ardentix::cli
