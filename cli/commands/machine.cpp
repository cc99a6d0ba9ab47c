// machine: makes a fresh model machine (machine new) and shows what one holds (machine show).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/commands/reg.h"
#include "cli/key_index.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;
using winrules::regfile::Key;
using winrules::regfile::Value;

void PutString(const std::string& key, const std::string& name, const std::string& text) {
  std::vector<Key> merged = emu::RegistrySnapshot();
  merged.push_back({key, false, {{name, 1, text + std::string(1, '\0'), false}}});
  emu::RestoreRegistry(merged);
}

int MachineNew(const std::vector<std::string>& args, const std::string& folder) {
  emu::Config config;
  std::string from;
  int code_page = 1252;
  std::string office;
  std::vector<std::string> windows;
  bool force = false;
  static constexpr std::string_view kValued[] = {
      "--from", "--code-page", "--windows-dir", "--system-dir", "--temp-dir", "--program-files",
      "--module-file", "--window", "--office", "--shell-folder"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    // --opt value or --opt=value
    std::string option = args[i];
    std::optional<std::string> attached;
    if (const std::size_t equals = option.find('='); option.starts_with("--") &&
                                                     equals != std::string::npos) {
      attached = option.substr(equals + 1);
      option.resize(equals);
    }
    if (option == "--force") {
      if (attached) return UsageError("machine", "--force takes no value");
      force = true;
      continue;
    }
    if (!option.starts_with("--")) {
      return UsageError("machine", "machine new takes no operand, only options ('" + option + "')");
    }
    if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued)) {
      return UsageError("machine", "unknown option '" + option + "' for machine new");
    }
    if (!attached && i + 1 >= args.size()) {
      return UsageError("machine", option + " needs a value");
    }
    const std::string value = attached ? *attached : args[++i];
    if (option == "--from") from = value;
    else if (option == "--code-page") {
      code_page = CodePageValue("machine", "--code-page", value);
      if (code_page == 0) return kExitUsage;
    }
    else if (option == "--windows-dir") config.windows_dir = value;
    else if (option == "--system-dir") config.system_dir = value;
    else if (option == "--temp-dir") config.temp_dir = value;
    else if (option == "--program-files") config.program_files_dir = value;
    else if (option == "--module-file") config.module_file_name = value;
    else if (option == "--window") windows.push_back(value);
    else if (option == "--office") office = value;
    else if (option == "--shell-folder") {
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos)
        return UsageError("machine", "--shell-folder takes CSIDL=PATH");
      const std::string number = value.substr(0, equals);
      char* end = nullptr;
      const long csidl = std::strtol(number.c_str(), &end, 0);
      if (number.empty() || *end != '\0')
        return UsageError("machine", "--shell-folder takes CSIDL=PATH");
      config.shell_folders[static_cast<int>(csidl)] = value.substr(equals + 1);
    } else {
      return UsageError("machine", "unknown option '" + option + "' for machine new");
    }
  }
  if (!office.empty() && office != "word7" && office != "excel7" && office != "both") {
    return UsageError("machine", "--office takes word7, excel7 or both");
  }
  // The file is read before anything is made, so a bad one leaves nothing behind.
  std::vector<Key> imported;
  if (!from.empty()) {
    if (const int status = ReadRegFile(from, code_page, &imported); status != kExitSuccess) {
      return status;
    }
  }
  if (const int status = StartMachine(folder, config, force); status != kExitSuccess) {
    return status;
  }
  MergeKeys(imported);
  if (office == "word7" || office == "both") {
    const std::string startup = "C:\\MSOFFICE\\WINWORD\\STARTUP";
    // A machine that cannot be made whole is not saved: nothing is left of it.
    if (!emu::CreateFolders(startup)) {
      return Complain("cannot make Word's startup folder " + startup + " on the machine",
                      kExitMachine);
    }
    PutString("HKEY_CURRENT_USER\\Software\\Microsoft\\Word\\7.0\\Options", "Startup-Path",
              startup);
  }
  if (office == "excel7" || office == "both") {
    std::vector<Key> merged = emu::RegistrySnapshot();
    merged.push_back({"HKEY_CURRENT_USER\\Software\\Microsoft\\Excel\\7.0\\Microsoft Excel",
                      false, {}});
    emu::RestoreRegistry(merged);
  }
  for (const std::string& window : windows) emu::OpenWindow(window);
  if (!SaveMachine()) return kExitMachine;
  std::cout << "made a fresh machine in " << folder << "\n";
  return kExitSuccess;
}

// machine show --json: the same facts as the report's result.
int MachineShowJson(const std::string& folder) {
  const emu::Config& config = emu::CurrentConfig();
  Json shell_folders = Json::array();
  for (const auto& [csidl, path] : config.shell_folders) {
    shell_folders.push_back({{"csidl", csidl}, {"path", JsonText(path)}});
  }
  Json windows = Json::array();
  for (const emu::Window& window : emu::Windows()) {
    windows.push_back({{"class", JsonText(window.class_name)}, {"hung", window.hung}});
  }
  Report().result = {{"machine", folder},
                     {"windows_folder", JsonText(config.windows_dir)},
                     {"system_folder", JsonText(config.system_dir)},
                     {"temporary_folder", JsonText(config.temp_dir)},
                     {"program_files", JsonText(config.program_files_dir)},
                     {"host_executable", JsonText(config.module_file_name)},
                     {"shell_folders", std::move(shell_folders)},
                     {"open_windows", std::move(windows)},
                     {"registry_keys", emu::RegistrySnapshot().size()}};
  return kExitSuccess;
}

int MachineShow(const std::string& folder, bool json) {
  if (const int status = OpenToRead(folder); status != kExitSuccess) return status;
  if (json) {
    Report().command = "machine show";
    Report().wanted = true;
    return MachineShowJson(folder);
  }
  const emu::Config& config = emu::CurrentConfig();
  std::cout << MachineName(folder) << "\n"
            << "Windows folder      " << config.windows_dir << "\n"
            << "system folder       " << config.system_dir << "\n"
            << "temporary folder    " << config.temp_dir << "\n"
            << "Program Files       " << config.program_files_dir << "\n"
            << "host executable     " << config.module_file_name << "\n";
  for (const auto& [csidl, path] : config.shell_folders) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%02x", csidl);
    std::cout << "shell folder " << number << "   " << path << "\n";
  }
  const std::vector<emu::Window> windows = emu::Windows();
  if (windows.empty()) std::cout << "no open windows\n";
  for (const emu::Window& window : windows) {
    std::cout << "window              " << window.class_name
              << (window.hung ? " (hung)" : "") << "\n";
  }
  std::cout << "registry keys       " << emu::RegistrySnapshot().size() << "\n";
  return kExitSuccess;
}

}  // namespace

int RunMachineCommand(const CommandCall& call) {
  const std::vector<std::string>& args = call.args.operands;
  if (args.empty()) return UsageError("machine", "machine takes new or show");
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "new") return MachineNew(rest, call.machine);
  if (args[0] == "show" && (rest.empty() || rest == std::vector<std::string>{"--json"})) {
    return MachineShow(call.machine, !rest.empty());
  }
  return UsageError("machine", "machine takes new [OPTIONS] or show");
}

}  // namespace ardentix::cli
