// ardentix: runs the library's exports against an emulated Windows machine kept in a folder.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "winrules/ascii.h"
#include "winrules/regfile.h"

namespace {

namespace fs = std::filesystem;
using ardentix::cli::kExitFailed;
using ardentix::cli::kExitSuccess;
using ardentix::cli::kExitUsage;
using ardentix::cli::UsageError;

constexpr ardentix::cli::Build kBuild = ardentix::cli::kLinuxBuild;
constexpr char kDefaultMachine[] = "./ardentix-machine";

// Opens the machine in `folder`, or starts a fresh one there when the folder is missing or empty.
bool OpenMachine(const std::string& folder) {
  std::string error;
  std::error_code code;
  const bool fresh = !fs::exists(folder, code) ||
                     (fs::is_directory(folder, code) && fs::is_empty(folder, code));
  if (fresh) {
    if (!emu::Boot(folder, emu::Config(), &error) || !emu::Save(&error)) {
      std::cerr << "ardentix: " << error << "\n";
      return false;
    }
    std::cerr << "ardentix: started a fresh machine in " << folder << "\n";
    return true;
  }
  if (!emu::Open(folder, &error)) {
    std::cerr << "ardentix: " << error << "\n";
    return false;
  }
  return true;
}

bool SaveMachine() {
  std::string error;
  if (emu::Save(&error)) return true;
  std::cerr << "ardentix: " << error << "\n";
  return false;
}

// The machine path of a script: a host file is first copied into the machine's temp folder.
std::optional<std::string> ScriptOnMachine(const std::string& script) {
  if (ardentix::cli::IsMachinePath(script)) return script;
  const std::string name = fs::path(script).filename().string();
  std::ifstream in(script, std::ios::binary);
  std::ostringstream bytes;
  if (name.empty() || !in || !(bytes << in.rdbuf())) {
    std::cerr << "ardentix: cannot read the script " << script << "\n";
    return std::nullopt;
  }
  std::string target = emu::CurrentConfig().temp_dir;
  if (!target.empty() && target.back() != '\\') target += '\\';
  target += name;
  if (!emu::WriteFile(target, bytes.str())) {
    std::cerr << "ardentix: cannot copy " << script << " to " << target << "\n";
    return std::nullopt;
  }
  std::cout << "copied " << script << " to " << target << "\n";
  return target;
}

// Runs one registry-changing export, reports its result and changes, and saves the machine.
template <typename Call>
int RunExport(const char* export_name, Call call) {
  const std::vector<winrules::regfile::Key> before = emu::RegistrySnapshot();
  const int result = call();
  const std::vector<winrules::regfile::Key> after = emu::RegistrySnapshot();
  std::cout << export_name << " returned " << result << "\n"
            << ardentix::cli::DescribeChanges(before, after);
  if (!SaveMachine()) return kExitUsage;
  return result == 1 ? kExitSuccess : kExitFailed;
}

// get-folder, mkdir and show on the opened machine.
int RunMachineCommand(const std::string& name, const std::string& operand) {
  if (name == "show") {
    std::cout << winrules::regfile::Format(emu::RegistrySnapshot());
    return kExitSuccess;
  }
  if (name == "get-folder") {
    char path[260] = {};
    if (GetFolder(static_cast<unsigned char>(operand[0]), path) != 1) {
      std::cerr << "ardentix: GetFolder returned 0: no folder for the code '" << operand << "'\n";
      return kExitFailed;
    }
    std::cout << path << "\n";
    return kExitSuccess;
  }
  if (!emu::CreateFolders(operand)) {
    std::cerr << "ardentix: cannot create the folder " << operand << "\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

// doreg, undoreg, register and unregister on the opened machine; the machine is saved after.
int RunScriptCommand(const std::string& name, const ardentix::cli::ParsedArguments& parsed) {
  const std::string& operand = parsed.operands[0];
  const bool trace = parsed.Has("--trace");
  if (name == "register" || name == "unregister") {
    if (trace) {
      std::string folder = operand;
      if (folder.empty() || folder.back() != '\\') folder += '\\';
      const ArdentixScriptContext context{folder.c_str(), nullptr};
      std::cout << ardentix::cli::TraceScript(folder + "FOLVAN.SRG", context, name == "unregister");
    }
    if (name == "register") {
      return RunExport("RegisterFolvan", [&] { return RegisterFolvan(operand.c_str()); });
    }
    return RunExport("UnregisterFolvan", [&] { return UnregisterFolvan(operand.c_str()); });
  }
  const std::optional<std::string> script = ardentix::cli::FileOnMachine(operand);
  if (!script) return kExitUsage;
  const std::string path0 = parsed.Value("--path0").value_or("");
  const std::string path4 = parsed.Value("--path4").value_or("");
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  if (trace) std::cout << ardentix::cli::TraceScript(*script, context, name == "undoreg");
  if (name == "doreg") {
    return RunExport("DoReg", [&] { return DoReg(script->c_str(), &context, 0); });
  }
  return RunExport("UndoReg", [&] { return UndoReg(script->c_str(), &context, 0); });
}

// The operand checks beyond their number; false after a usage error.
bool CheckOperands(const std::string& name, const std::vector<std::string>& operands) {
  if (name == "get-folder" && operands[0].size() != 1) {
    UsageError(name, "a folder code is one character, such as B");
    return false;
  }
  const bool machine_path = name == "register" || name == "unregister" || name == "mkdir";
  if (machine_path && !ardentix::cli::IsMachinePath(operands[0])) {
    UsageError(name, name + " needs a path on the machine, such as C:\\Folder");
    return false;
  }
  return true;
}

int Run(const ardentix::cli::CommandSpec& command, const std::vector<std::string>& args,
        const std::string& machine) {
  const std::string name(command.name);
  // Usage errors come before the machine is opened or made.
  ardentix::cli::ParsedArguments parsed;
  if (command.raw_arguments) {
    parsed.operands = args;
  } else if (std::optional<ardentix::cli::ParsedArguments> read =
                 ardentix::cli::ParseArguments(command, kBuild, args)) {
    parsed = std::move(*read);
  } else {
    return kExitUsage;
  }
  // The tools open (copies of) the machine themselves; lint needs none.
  if (std::optional<int> status = ardentix::cli::RunToolCommand(name, parsed, machine)) {
    return *status;
  }
  if (std::optional<int> status = ardentix::cli::RunLintCommand(name, parsed)) return *status;
  if (std::optional<int> status = ardentix::cli::RunLogCommand(name, parsed)) return *status;

  const bool core = name == "show" || name == "get-folder" || name == "mkdir";
  const bool script =
      name == "doreg" || name == "undoreg" || name == "register" || name == "unregister";
  if ((core || script) && !CheckOperands(name, parsed.operands)) return kExitUsage;
  if (!OpenMachine(machine)) return kExitUsage;
  if (core) return RunMachineCommand(name, parsed.operands.empty() ? "" : parsed.operands[0]);
  if (script) return RunScriptCommand(name, parsed);

  std::optional<int> status = ardentix::cli::RunOfficeCommand(name, parsed);
  if (!status) status = ardentix::cli::RunSetupCommand(name, parsed);
  if (!status) return UsageError("", "unknown command '" + name + "'");
  if (*status != kExitUsage && !SaveMachine()) return kExitUsage;
  return *status;
}

}  // namespace

namespace ardentix::cli {

bool OpenMachine(const std::string& folder) { return ::OpenMachine(folder); }

namespace {
std::vector<std::string>& CopiedFiles() {
  static std::vector<std::string> files;
  return files;
}
}  // namespace

std::optional<std::string> FileOnMachine(const std::string& path) {
  std::optional<std::string> on_machine = ::ScriptOnMachine(path);
  if (on_machine && on_machine != path) {
    // FileSnapshot spells paths as they are on disk.
    for (const auto& [listed, content] : emu::FileSnapshot()) {
      if (winrules::EqualsIgnoringCase(listed, *on_machine)) CopiedFiles().push_back(listed);
    }
  }
  return on_machine;
}

const std::vector<std::string>& FilesCopiedIn() { return CopiedFiles(); }

int RunArguments(const std::vector<std::string>& args) {
  Invocation invocation;
  if (const std::optional<int> status = Prepare(kBuild, args, &invocation)) return *status;
  return Run(*invocation.command, invocation.args,
             invocation.global.machine.value_or(kDefaultMachine));
}

}  // namespace ardentix::cli

int main(int argc, char** argv) {
  return ardentix::cli::RunArguments(std::vector<std::string>(argv + 1, argv + argc));
}
