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

// Adds one string value (type 1, its text followed by a NUL byte) by taking the whole registry,
// appending a key that holds only that value, and restoring the lot. How it combines with a key of
// the same path already there is up to RestoreRegistry.
void PutString(const std::string& key, const std::string& name, const std::string& text) {
  std::vector<Key> merged = emu::RegistrySnapshot();
  merged.push_back({key, false, {{name, 1, text + std::string(1, '\0'), false}}});
  emu::RestoreRegistry(merged);
}

// Every option is read and checked, and the --from file is read, before StartMachine runs. A usage
// error or an unreadable file therefore returns with no machine made in `folder`.
int MachineNew(const ParsedArguments& args, const std::string& folder) {
  emu::Config config;
  const std::string from = args.Value("--from").value_or("");
  // 1252 is used only when --code-page is absent, and it is the page the --from file is read in.
  // CodePageValue gives 0 for a bad value, after its own message.
  int code_page = 1252;
  if (const std::optional<std::string> page = args.Value("--code-page")) {
    code_page = CodePageValue("machine new", "--code-page", *page);
    if (code_page == 0) return kExitUsage;
  }
  const std::string office = args.Value("--office").value_or("");
  const std::vector<std::string> windows = args.Values("--window");
  const bool force = args.Has("--force");
  // Each folder option overrides its config field. An option not given leaves the field as
  // emu::Config has it.
  const std::pair<const char*, std::string*> folders[] = {
      {"--windows-dir", &config.windows_dir},       {"--system-dir", &config.system_dir},
      {"--temp-dir", &config.temp_dir},             {"--program-files", &config.program_files_dir},
      {"--module-file", &config.module_file_name}};
  for (const auto& [option, field] : folders) {
    if (const std::optional<std::string> value = args.Value(option)) *field = *value;
  }
  // strtol with base 0 takes decimal, 0x hexadecimal or leading-0 octal, so "0x26=C:\\DATA" and
  // "38=C:\\DATA" both set CSIDL 38. The same CSIDL given twice keeps the later path.
  for (const std::string& value : args.Values("--shell-folder")) {
    const std::size_t equals = value.find('=');
    const std::string number = value.substr(0, equals);
    char* end = nullptr;
    const long csidl = std::strtol(number.c_str(), &end, 0);
    // Rejects a value with no '=', an empty number, or a number followed by other characters, such
    // as "26x=C:\\DATA".
    if (equals == std::string::npos || number.empty() || *end != '\0') {
      return UsageError("machine new", "--shell-folder takes CSIDL=PATH");
    }
    config.shell_folders[static_cast<int>(csidl)] = value.substr(equals + 1);
  }
  // An empty --office means no Office keys or folders are made. The check comes after
  // --shell-folder, so a bad --shell-folder is reported first.
  if (!office.empty() && office != "word7" && office != "excel7" && office != "both") {
    return UsageError("machine new", "--office takes word7, excel7 or both");
  }
  // The file is read before anything is made, so a bad one leaves nothing behind.
  std::vector<Key> imported;
  if (!from.empty()) {
    if (const int status = ReadRegFile(from, code_page, &imported); status != kExitSuccess) {
      return status;
    }
  }
  // From here on, a failure returns before SaveMachine.
  if (const int status = StartMachine(folder, config, force); status != kExitSuccess) {
    return status;
  }
  // `imported` is empty when --from is not given, so nothing is merged.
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
  // The Excel key is added with no values; only its presence is set.
  if (office == "excel7" || office == "both") {
    std::vector<Key> merged = emu::RegistrySnapshot();
    merged.push_back({"HKEY_CURRENT_USER\\Software\\Microsoft\\Excel\\7.0\\Microsoft Excel",
                      false, {}});
    emu::RestoreRegistry(merged);
  }
  // The --window values are opened in the order given.
  for (const std::string& window : windows) emu::OpenWindow(window);
  if (!SaveMachine()) return kExitMachine;
  std::cout << "made a fresh machine in " << folder << "\n";
  return kExitSuccess;
}

// machine show --json: the same facts as the report's result.
int MachineShowJson(const std::string& folder) {
  // The fields mirror the text form of MachineShow. registry_keys counts the keys in the snapshot,
  // not their values.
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

// OpenToRead must succeed before the config, windows or registry are read. When a JSON report was
// asked for, the facts go into it instead of onto stdout.
int MachineShow(const std::string& folder) {
  if (const int status = OpenToRead(folder); status != kExitSuccess) return status;
  if (Report().wanted) return MachineShowJson(folder);
  const emu::Config& config = emu::CurrentConfig();
  std::cout << MachineName(folder) << "\n"
            << "Windows folder      " << config.windows_dir << "\n"
            << "system folder       " << config.system_dir << "\n"
            << "temporary folder    " << config.temp_dir << "\n"
            << "Program Files       " << config.program_files_dir << "\n"
            << "host executable     " << config.module_file_name << "\n";
  for (const auto& [csidl, path] : config.shell_folders) {
    char number[16];
    // The CSIDL is shown as at least two hex digits: 5 prints "0x05" and 38 prints "0x26".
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
  // Any subcommand other than "machine new" is taken as "machine show".
  if (call.args.subcommand->name == "machine new") return MachineNew(call.args, call.machine);
  return MachineShow(call.machine);
}

}  // namespace ardentix::cli
