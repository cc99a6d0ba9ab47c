// ardentix: runs the library's exports against an emulated Windows machine kept in a folder.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "winrules/regfile.h"
#include "winrules/winpath.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSuccess = 0;
constexpr int kExportFailed = 1;
constexpr int kUsageError = 2;

constexpr char kUsage[] = R"(usage: ardentix [--machine DIR] COMMAND [ARGS]

Calls the library's exports on an emulated Windows machine kept in DIR
(default ./ardentix-machine; a fresh machine is made there when DIR is missing or empty).

commands:
  get-folder CODE                       print the folder of a one-character folder code
  doreg SCRIPT [--path0 P] [--path4 P] [--trace]
                                        apply a registry script; $0 and $4 stand for P
                                        (for an empty text when not given); --trace first
                                        shows each entry's line and how its texts expand
  undoreg SCRIPT [--path0 P] [--path4 P]
                                        carry out the script's UNINSTALL section
  register FOLDER                       apply FOLDER\FOLVAN.SRG with $0 standing for FOLDER\
  unregister FOLDER                     carry out the UNINSTALL section of FOLDER\FOLVAN.SRG
  mkdir WINPATH                         create a folder, and its parents, on the machine
  show                                  print the registry as REGEDIT4 text
%OFFICE%%SETUP%%LINT%%TOOLS%  help                                  print this text

SCRIPT, FOLDER and WINPATH are paths on the machine, such as C:\Folder. A SCRIPT that does not
start with a drive letter and a colon is a file of this host: it is copied into the machine's
temporary folder and run from there. doreg, undoreg, register and unregister print the export's
result and the registry changes it made, then save the machine.

exit status: 0 the export succeeded, 1 it returned 0, 2 usage error or unusable machine
)";

// The usage text with every group's commands in place.
std::string Usage() {
  std::string text = kUsage;
  text.replace(text.find("%OFFICE%"), 8, ardentix::cli::kOfficeUsage);
  text.replace(text.find("%SETUP%"), 7, ardentix::cli::kSetupUsage);
  text.replace(text.find("%LINT%"), 6, ardentix::cli::kLintUsage);
  text.replace(text.find("%TOOLS%"), 7, ardentix::cli::kToolsUsage);
  return text;
}

// The lines of the usage text that describe `name`, or empty for no such command.
std::string CommandHelp(const std::string& name) {
  std::istringstream lines(Usage());
  std::string line;
  std::string help;
  bool inside = false;
  while (std::getline(lines, line)) {
    const bool starts_entry = line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ';
    if (starts_entry) {
      const std::string word = line.substr(2, line.find(' ', 2) - 2);
      inside = word == name;
    } else if (line.empty() || line[0] != ' ') {
      inside = false;
    }
    if (inside) help += (help.empty() ? line.substr(2) : line) + "\n";
  }
  return help;
}

struct Command {
  std::string machine = "./ardentix-machine";
  std::string name;
  std::string operand;
  std::optional<std::string> path0;
  std::optional<std::string> path4;
  bool trace = false;             // print the script trace before the run
  std::vector<std::string> rest;  // the arguments of a command of another group
};

bool IsWindowsPath(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

int UsageError(const std::string& message) {
  std::cerr << "ardentix: " << message << "\n\n" << Usage();
  return kUsageError;
}

// A command that one of the other groups runs; asking with no machine open is harmless.
bool IsGroupCommand(const std::string& name) {
  static const char* const kNames[] = {
      "install-office-support", "windows", "check-apps", "install-fonts", "program-folder",
      "record-path", "internal010", "lint", "plan", "verify", "machine", "reg"};
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

// Reads the command line into `command`; returns an exit status when there is nothing to run.
std::optional<int> ParseArguments(const std::vector<std::string>& args, Command* command) {
  std::size_t next = 0;
  if (next < args.size() && args[next] == "--machine") {
    if (next + 1 >= args.size()) return UsageError("--machine needs a folder");
    command->machine = args[next + 1];
    next += 2;
  }
  if (next >= args.size()) return UsageError("no command given");
  command->name = args[next++];
  if (command->name == "help" || command->name == "--help" || command->name == "-h") {
    std::cout << Usage();
    return kSuccess;
  }
  // COMMAND --help prints that command's lines of the usage text. (plan passes the rest on.)
  if (next < args.size() &&
      (args[next] == "--help" || args[next] == "-h")) {
    const std::string help = CommandHelp(command->name);
    if (help.empty()) return UsageError("unknown command '" + command->name + "'");
    std::cout << "usage: ardentix [--machine DIR] " << help;
    return kSuccess;
  }
  if (IsGroupCommand(command->name)) {
    command->rest.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    return std::nullopt;
  }

  const bool takes_context = command->name == "doreg" || command->name == "undoreg";
  const bool takes_operand = takes_context || command->name == "get-folder" ||
                             command->name == "register" || command->name == "unregister" ||
                             command->name == "mkdir";
  if (!takes_operand && command->name != "show") {
    return UsageError("unknown command '" + command->name + "'");
  }
  std::vector<std::string> operands;
  while (next < args.size()) {
    const std::string& arg = args[next++];
    std::optional<std::string>* field = nullptr;
    if (takes_context && arg == "--path0") field = &command->path0;
    if (takes_context && arg == "--path4") field = &command->path4;
    const bool script_command = takes_context || command->name == "register" ||
                                command->name == "unregister";
    if (script_command && arg == "--trace") {
      command->trace = true;
      continue;
    }
    if (field != nullptr) {
      if (next >= args.size()) return UsageError(arg + " needs a value");
      if (field->has_value()) return UsageError(arg + " given twice");
      *field = args[next++];
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return UsageError("unknown option '" + arg + "' for " + command->name);
    } else {
      operands.push_back(arg);
    }
  }
  const std::size_t wanted = takes_operand ? 1 : 0;
  if (operands.size() != wanted) {
    return UsageError(command->name + (wanted == 0 ? " takes no operand" : " takes one operand"));
  }
  if (takes_operand) command->operand = operands[0];

  if (command->name == "get-folder" && command->operand.size() != 1) {
    return UsageError("a folder code is one character, such as B");
  }
  const bool machine_path = command->name == "register" || command->name == "unregister" ||
                            command->name == "mkdir";
  if (machine_path && !IsWindowsPath(command->operand)) {
    return UsageError(command->name + " needs a path on the machine, such as C:\\Folder");
  }
  return std::nullopt;
}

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
  if (IsWindowsPath(script)) return script;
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
  if (!SaveMachine()) return kUsageError;
  return result == 1 ? kSuccess : kExportFailed;
}

int Run(const Command& command) {
  // The tools open (copies of) the machine themselves.
  if (std::optional<int> status =
          ardentix::cli::RunToolCommand(command.name, command.rest, command.machine)) {
    return *status;
  }
  // lint reads a file of this host and needs no machine.
  if (std::optional<int> status = ardentix::cli::RunLintCommand(command.name, command.rest)) {
    return *status;
  }
  if (!OpenMachine(command.machine)) return kUsageError;

  if (IsGroupCommand(command.name)) {
    std::optional<int> status = ardentix::cli::RunOfficeCommand(command.name, command.rest);
    if (!status) status = ardentix::cli::RunSetupCommand(command.name, command.rest);
    if (!status) return UsageError("unknown command '" + command.name + "'");
    if (*status != kUsageError && !SaveMachine()) return kUsageError;
    return *status;
  }
  if (command.name == "show") {
    std::cout << winrules::regfile::Format(emu::RegistrySnapshot());
    return kSuccess;
  }
  if (command.name == "get-folder") {
    char path[260] = {};
    if (GetFolder(static_cast<unsigned char>(command.operand[0]), path) != 1) {
      std::cerr << "ardentix: GetFolder returned 0: no folder for the code '" << command.operand
                << "'\n";
      return kExportFailed;
    }
    std::cout << path << "\n";
    return kSuccess;
  }
  if (command.name == "mkdir") {
    if (!emu::CreateFolders(command.operand)) {
      std::cerr << "ardentix: cannot create the folder " << command.operand << "\n";
      return kExportFailed;
    }
    return kSuccess;
  }
  if (command.trace && (command.name == "register" || command.name == "unregister")) {
    std::string folder = command.operand;
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    const ArdentixScriptContext context{folder.c_str(), nullptr};
    std::cout << ardentix::cli::TraceScript(folder + "FOLVAN.SRG", context,
                                            command.name == "unregister");
  }
  if (command.name == "register") {
    return RunExport("RegisterFolvan", [&] { return RegisterFolvan(command.operand.c_str()); });
  }
  if (command.name == "unregister") {
    return RunExport("UnregisterFolvan",
                     [&] { return UnregisterFolvan(command.operand.c_str()); });
  }

  const std::optional<std::string> script = ardentix::cli::FileOnMachine(command.operand);
  if (!script) return kUsageError;
  const std::string path0 = command.path0.value_or("");
  const std::string path4 = command.path4.value_or("");
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  if (command.trace) {
    std::cout << ardentix::cli::TraceScript(*script, context, command.name == "undoreg");
  }
  if (command.name == "doreg") {
    return RunExport("DoReg", [&] { return DoReg(script->c_str(), &context, 0); });
  }
  return RunExport("UndoReg", [&] { return UndoReg(script->c_str(), &context, 0); });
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
  Command command;
  if (const std::optional<int> status = ParseArguments(args, &command)) return *status;
  return Run(command);
}

}  // namespace ardentix::cli

int main(int argc, char** argv) {
  return ardentix::cli::RunArguments(std::vector<std::string>(argv + 1, argv + argc));
}
