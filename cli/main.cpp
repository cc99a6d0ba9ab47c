// ardentix: runs the library's exports against an emulated Windows machine kept in a folder.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/convert.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/winpath.h"

namespace {

namespace fs = std::filesystem;
using ardentix::cli::kExitFailed;
using ardentix::cli::kExitMachine;
using ardentix::cli::kExitSuccess;
using ardentix::cli::kExitUsage;
using ardentix::cli::UsageError;

constexpr ardentix::cli::Build kBuild = ardentix::cli::kLinuxBuild;
constexpr char kDefaultMachine[] = "./ardentix-machine";

// The writer's lock, if a command took one, is given back when the command is done.
struct WriterScope {
  WriterScope() = default;
  WriterScope(const WriterScope&) = delete;
  WriterScope& operator=(const WriterScope&) = delete;
  ~WriterScope() { ardentix::cli::ReleaseMachine(); }
};

// The machine path of a script: a host file is first copied into the machine's temp folder.
std::optional<std::string> ScriptOnMachine(const std::string& script) {
  if (ardentix::cli::IsMachinePath(script)) return script;
  const std::string name = fs::path(script).filename().string();
  std::string reason = "it is a folder";
  const std::optional<std::string> bytes =
      name.empty() ? std::nullopt : ardentix::cli::ReadHostFile(script, &reason);
  if (!bytes) {
    std::cerr << "ardentix: cannot read the script " << script << ": " << reason << "\n";
    return std::nullopt;
  }
  if (const std::string fault = ardentix::cli::DeviceNameFault(name); !fault.empty()) {
    std::cerr << "ardentix: cannot copy " << script << " into the machine: " << fault << "\n";
    return std::nullopt;
  }
  std::string target = emu::CurrentConfig().temp_dir;
  if (!target.empty() && target.back() != '\\') target += '\\';
  target += name;
  errno = 0;
  if (!emu::WriteFile(target, *bytes)) {
    const int why = errno;
    std::cerr << "ardentix: cannot copy " << script << " to " << target
              << (why != 0 ? ": " + std::generic_category().message(why) : "") << "\n";
    return std::nullopt;
  }
  std::cout << "copied " << script << " to " << ardentix::cli::DisplayBytes(target) << "\n";
  return target;
}

// The script a registry-changing export runs, for its trace and the explanation of its result.
struct TracedScript {
  std::string path;
  ArdentixScriptContext context;
  bool undo;
};

// Runs one registry-changing export, reports its result, what lint says about it, and its
// changes (as JSON with `json`), and saves the machine. With `trace`, the report starts with the
// script's trace, marking the entry at which a run that returned 0 stopped.
template <typename Call>
int RunExport(const char* export_name, Call call, const TracedScript& script, bool trace,
              bool json) {
  const std::vector<winrules::regfile::Key> before = emu::RegistrySnapshot();
  std::string trace_text =
      trace ? ardentix::cli::TraceScript(script.path, script.context, script.undo) : "";
  const int result = call();
  const std::vector<winrules::regfile::Key> after = emu::RegistrySnapshot();
  if (trace && result == 0) {
    // Replayed entry by entry from the state before, to find the one that failed.
    emu::RestoreRegistry(before);
    const std::optional<std::size_t> stop =
        ardentix::cli::FindStop(script.path, script.context, script.undo);
    emu::RestoreRegistry(before);
    trace_text = ardentix::cli::TraceScript(script.path, script.context, script.undo, stop);
    emu::RestoreRegistry(after);
  }
  const std::string explanation =
      ardentix::cli::ExplainScriptRun(script.path, script.context, script.undo, result);
  if (json) {
    std::cout << "{\"export\": \"" << export_name << "\", \"result\": " << result
              << ", \"summary\": "
              << ardentix::cli::JsonCounts(ardentix::cli::CountChanges(before, after))
              << ", \"registry\": " << ardentix::cli::JsonRegistryChanges(before, after)
              << ", \"explanation\": " << ardentix::cli::JsonLines(explanation)
              << (trace ? ", \"trace\": " + ardentix::cli::JsonLines(trace_text) : "")
              << "}\n";
  } else {
    std::cout << trace_text << export_name << " returned " << result << "\n"
              << explanation << ardentix::cli::DescribeChanges(before, after);
  }
  if (!ardentix::cli::SaveMachine()) return kExitMachine;
  return result == 1 ? kExitSuccess : kExitFailed;
}

// get-folder, mkdir and show on the opened machine.
int RunMachineCommand(const std::string& name, const std::string& operand, bool json) {
  if (name == "show") {
    const std::vector<winrules::regfile::Key> keys = emu::RegistrySnapshot();
    std::cout << (json ? ardentix::cli::JsonRegistry(keys) + "\n"
                       : ardentix::cli::ShowRegistry(keys));
    return kExitSuccess;
  }
  if (name == "get-folder") {
    char path[260] = {};
    if (GetFolder(static_cast<unsigned char>(operand[0]), path) != 1) {
      std::cerr << "ardentix: GetFolder returned 0: no folder for the code '" << operand << "'\n";
      return kExitFailed;
    }
    std::cout << (json ? "{\"code\": " + ardentix::cli::JsonText(operand) +
                             ", \"folder\": " + ardentix::cli::JsonText(path) + "}"
                       : ardentix::cli::DisplayBytes(path))
              << "\n";
    return kExitSuccess;
  }
  if (!emu::CreateFolders(operand)) {
    const std::string fault = ardentix::cli::MachinePathFault(operand);
    std::cerr << "ardentix: cannot create the folder " << operand
              << (fault.empty() ? "" : ": " + fault) << "\n";
    return kExitMachine;
  }
  return kExitSuccess;
}

// doreg, undoreg, register and unregister on the opened machine; the machine is saved after.
int RunScriptCommand(const std::string& name, const ardentix::cli::ParsedArguments& parsed) {
  const std::string& operand = parsed.operands[0];
  const bool trace = parsed.Has("--trace");
  const bool json = parsed.Has("--json");
  const bool undo = name == "undoreg" || name == "unregister";
  if (name == "register" || name == "unregister") {
    std::string folder = operand;
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    const TracedScript script{folder + "FOLVAN.SRG", {folder.c_str(), nullptr}, undo};
    if (name == "register") {
      return RunExport("RegisterFolvan", [&] { return RegisterFolvan(operand.c_str()); }, script,
                       trace, json);
    }
    return RunExport("UnregisterFolvan", [&] { return UnregisterFolvan(operand.c_str()); }, script,
                     trace, json);
  }
  // A host script is copied in first; in JSON its note would break the document.
  ardentix::cli::CapturedOutput note(json);
  const std::optional<std::string> script = ardentix::cli::FileOnMachine(operand);
  note.Stop();
  if (!script) return kExitMachine;
  const std::string path0 = parsed.Value("--path0").value_or("");
  const std::string path4 = parsed.Value("--path4").value_or("");
  const TracedScript traced{*script, {path0.c_str(), path4.c_str()}, undo};
  if (name == "doreg") {
    return RunExport("DoReg", [&] { return DoReg(script->c_str(), &traced.context, 0); }, traced,
                     trace, json);
  }
  return RunExport("UndoReg", [&] { return UndoReg(script->c_str(), &traced.context, 0); }, traced,
                   trace, json);
}

// A setup command's report as JSON: the lines it prints, its status, and what the run changed
// (registry, files) or did (messages, message boxes, fonts), each as a list.
std::optional<int> SetupCommandAsJson(const std::string& name,
                                      const ardentix::cli::ParsedArguments& parsed) {
  if (name == "check-apps" && !parsed.Has("--answer")) {
    return UsageError(name, "--json needs --answer: a message box cannot be answered on the "
                            "terminal while the report is JSON");
  }
  const std::vector<winrules::regfile::Key> registry_before = emu::RegistrySnapshot();
  const ardentix::cli::FileTree files_before = emu::FileSnapshot();
  ardentix::cli::CapturedOutput captured(true);
  const std::optional<int> status = ardentix::cli::RunSetupCommand(name, parsed);
  captured.Stop();
  if (!status) return status;
  std::cout << "{\"command\": " << ardentix::cli::JsonString(name) << ", \"status\": " << *status
            << ", \"output\": " << ardentix::cli::JsonLines(captured.text()) << ", \"registry\": "
            << ardentix::cli::JsonRegistryChanges(registry_before, emu::RegistrySnapshot())
            << ", \"files\": " << ardentix::cli::JsonFileChanges(files_before, emu::FileSnapshot())
            << ", \"messages\": " << ardentix::cli::JsonMessages()
            << ", \"message_boxes\": " << ardentix::cli::JsonBoxes()
            << ", \"fonts_loaded\": " << ardentix::cli::JsonFonts() << "}\n";
  return status;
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

// Whether a command, given `args`, only reads the machine: it then takes no lock, saves nothing
// and makes no machine.
bool OnlyReads(const ardentix::cli::CommandSpec& command, const std::vector<std::string>& args) {
  using ardentix::cli::MachineUse;
  const std::string_view name = command.name;
  const std::string first = args.empty() ? "" : args[0];
  switch (command.machine) {
    case MachineUse::kNone:
    case MachineUse::kReads:
      return true;
    case MachineUse::kChanges:
      // Listing the windows changes nothing, so it works on a read-only machine too.
      return name == "windows" && first == "list" &&
             (args.size() == 1 || (args.size() == 2 && args[1] == "--json"));
    case MachineUse::kOwn:
      return !(name == "machine" && first == "new") && !(name == "reg" && first == "import");
  }
  return false;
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
  // Stored bytes are shown decoded in the code page asked for (lint reads its own).
  if (const std::optional<std::string> page = parsed.Value("--code-page"); page && name != "lint") {
    if (*page != "1251" && *page != "1252") {
      return UsageError(name, "--code-page takes 1251 or 1252, not '" + *page + "'");
    }
    ardentix::cli::SetDisplayCodePage(std::stoi(*page));
  }
  // The writer's lock, if the command takes one, is held until it is done.
  const WriterScope writer;
  // The tools open (copies of) the machine themselves; lint needs none.
  if (std::optional<int> status = ardentix::cli::RunToolCommand(name, parsed, machine)) {
    return *status;
  }
  if (std::optional<int> status = ardentix::cli::RunLintCommand(name, parsed)) return *status;
  if (std::optional<int> status = ardentix::cli::RunConvertCommand(name, parsed, machine)) {
    return *status;
  }
  if (std::optional<int> status = ardentix::cli::RunLogCommand(name, parsed)) return *status;

  const bool core = name == "show" || name == "get-folder" || name == "mkdir";
  const bool script =
      name == "doreg" || name == "undoreg" || name == "register" || name == "unregister";
  if ((core || script) && !CheckOperands(name, parsed.operands)) return kExitUsage;
  // A host script or font list that cannot be read is said before a machine is made for it.
  const bool host_file = name == "doreg" || name == "undoreg" || name == "install-fonts";
  if (host_file && !ardentix::cli::IsMachinePath(parsed.operands[0])) {
    std::string reason = "it is a folder";
    if (!ardentix::cli::ReadHostFile(parsed.operands[0], &reason)) {
      return ardentix::cli::Complain(std::string("cannot read the ") +
                                         (name == "install-fonts" ? "font list " : "script ") +
                                         parsed.operands[0] + ": " + reason,
                                     kExitMachine);
    }
    const std::string file_name = fs::path(parsed.operands[0]).filename().string();
    if (const std::string fault = ardentix::cli::DeviceNameFault(file_name); !fault.empty()) {
      return ardentix::cli::Complain(
          "cannot copy " + parsed.operands[0] + " into the machine: " + fault, kExitMachine);
    }
  }
  const bool changes = !OnlyReads(command, args);
  // The library opens its log on the machine: a host path there would be skipped silently.
  if (const char* log = std::getenv("ARDENTIX_LOG");
      changes && log != nullptr && *log != '\0' && !ardentix::cli::IsMachinePath(log)) {
    std::cerr << "ardentix: warning: ARDENTIX_LOG names " << log
              << ", not a path on the machine such as C:\\setup-log.txt: the library writes no "
                 "log\n";
  }
  // The writer's lock is held from before the machine is read until after it is saved.
  const int opened = changes ? ardentix::cli::OpenToChange(machine, name)
                             : ardentix::cli::OpenToRead(machine);
  if (opened != kExitSuccess) return opened;
  if (core) {
    return RunMachineCommand(name, parsed.operands.empty() ? "" : parsed.operands[0],
                             parsed.Has("--json"));
  }
  if (script) return RunScriptCommand(name, parsed);

  std::optional<int> status = ardentix::cli::RunOfficeCommand(name, parsed);
  if (!status) {
    status = parsed.Has("--json") ? SetupCommandAsJson(name, parsed)
                                  : ardentix::cli::RunSetupCommand(name, parsed);
  }
  if (!status) return UsageError("", "unknown command '" + name + "'");
  if (changes && *status != kExitUsage && !ardentix::cli::SaveMachine()) return kExitMachine;
  return *status;
}

}  // namespace

namespace ardentix::cli {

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

std::string DeviceNameFault(const std::string& file_name) {
  if (!winrules::winpath::IsDeviceName(file_name)) return "";
  return "Windows keeps the name '" + file_name.substr(0, file_name.find('.')) +
         "' for a device, so no file or folder there can be called " + file_name + "; rename it";
}

std::string MachinePathFault(const std::string& path) {
  if (path.empty() || winrules::AsciiLower(path[0]) != 'c') {
    return "the machine has only the drive C:";
  }
  std::size_t start = 2;
  while (start < path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name.find(':') != std::string::npos) {
      return "a name on Windows cannot hold ':' (" + name + ")";
    }
    if (const std::string fault = DeviceNameFault(name); !fault.empty()) return fault;
    start = end + 1;
  }
  return "";
}

int RunArguments(const std::vector<std::string>& args) {
  Invocation invocation;
  if (const std::optional<int> status = Prepare(kBuild, args, &invocation)) return *status;
  if (!invocation.global.fresh) {
    return Run(*invocation.command, invocation.args,
               invocation.global.machine.value_or(kDefaultMachine));
  }
  const CommandSpec& command = *invocation.command;
  const std::string name(command.name);
  if (invocation.global.machine) {
    return UsageError("", "--fresh runs on a temporary machine: give it or --machine, not both");
  }
  // A command that needs no machine has no use for it either.
  if (command.machine == MachineUse::kNone) {
    return Run(command, invocation.args, kDefaultMachine);
  }
  if (!OnlyReads(command, invocation.args)) {
    return UsageError(name, "--fresh is for commands that only read; to see what " + name +
                                " does on a fresh machine: ardentix --fresh plan " + name + " ...");
  }
  emu::TemporaryMachine fresh("fresh");
  if (const int status = BootTemporary(&fresh); status != kExitSuccess) return status;
  return Run(command, invocation.args, fresh.folder());
}

}  // namespace ardentix::cli

int main(int argc, char** argv) {
  // An interrupted command removes its temporary machines and never stops half-way through a
  // save.
  emu::EndCleanlyOnSignals();
  return ardentix::cli::RunArguments(std::vector<std::string>(argv + 1, argv + argc));
}
