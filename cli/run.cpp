// The Linux command's dispatch: reads the global options, finds the command's handler and opens
// the machine for it. main.cpp starts it; any other front end over the model machine calls
// RunArguments the same way.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"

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

using ardentix::cli::Handler;

// The commands that need the model machine (the others: cli/commands/handlers.h).
constexpr Handler kModelMachineHandlers[] = {
    {"mkdir", ardentix::cli::RunMkdirCommand},
    {"show", ardentix::cli::RunShowCommand},
    {"windows", ardentix::cli::RunWindowsCommand},
    {"copy-in", ardentix::cli::RunCopyInCommand},
    {"plan", ardentix::cli::RunPlanCommand},
    {"verify", ardentix::cli::RunVerifyCommand},
    {"machine", ardentix::cli::RunMachineCommand},
    {"reg", ardentix::cli::RunRegCommand},
    {"convert", ardentix::cli::RunConvertCommand},
};

const Handler* FindHandler(std::string_view name) {
  const Handler* handler = ardentix::cli::FindHandler(ardentix::cli::kHandlersOfBothPrograms, name);
  return handler != nullptr ? handler
                            : ardentix::cli::FindHandler(kModelMachineHandlers, name);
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

// Whether a command, given its arguments, only reads the machine: it then takes no lock, saves
// nothing and makes no machine.
bool OnlyReads(const ardentix::cli::CommandSpec& command,
               const ardentix::cli::ParsedArguments& parsed) {
  using ardentix::cli::MachineUse;
  switch (ardentix::cli::MachineUseOf(command, parsed)) {
    case MachineUse::kNone:
    case MachineUse::kReads:
    case MachineUse::kOwn:
      return true;
    case MachineUse::kChanges:
    case MachineUse::kOwnChanges:
      return false;
  }
  return false;
}

int Run(const ardentix::cli::CommandSpec& command, const ardentix::cli::ParsedArguments& parsed,
        const std::string& machine) {
  const std::string name(command.name);
  // Stored bytes are shown decoded in the code page asked for (lint reads its own).
  if (const std::optional<std::string> page = parsed.Value("--code-page"); page && name != "lint") {
    const int code_page = ardentix::cli::CodePageValue(name, "--code-page", *page);
    if (code_page == 0) return kExitUsage;
    ardentix::cli::SetDisplayCodePage(code_page);
  }
  // The report a --json run prints when it is done (cli/envelope.h).
  ardentix::cli::Envelope& report = ardentix::cli::Report();
  if (report.command.empty()) {
    report.command = parsed.subcommand != nullptr ? parsed.subcommand->name : command.name;
  }
  if (parsed.Has("--json")) report.wanted = true;
  // The writer's lock, if the command takes one, is held until it is done.
  const WriterScope writer;
  const Handler* handler = FindHandler(name);
  if (handler == nullptr) return UsageError("", "unknown command '" + name + "'");
  const ardentix::cli::CommandCall call{command, parsed, machine};
  // These open (copies of) the machine themselves, or need none.
  using ardentix::cli::MachineUse;
  const MachineUse use = ardentix::cli::MachineUseOf(command, parsed);
  if (use == MachineUse::kOwn || use == MachineUse::kOwnChanges || use == MachineUse::kNone) {
    return handler->run(call);
  }

  // A usage error makes no machine.
  if (name == "copy-in") {
    if (const int status = ardentix::cli::CheckCopyInOperands(parsed); status != kExitSuccess) {
      return status;
    }
  }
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
    std::string machine_name;
    if (const std::string fault = ardentix::cli::MachineFileName(file_name, &machine_name);
        !fault.empty()) {
      return ardentix::cli::Complain(
          "cannot copy " + parsed.operands[0] + " into the machine: " + fault, kExitMachine);
    }
  }
  const bool changes = !OnlyReads(command, parsed);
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
  const int status = handler->run(call);
  // The script commands save the machine themselves, after their report.
  if (script) return status;
  if (changes && status != kExitUsage && !ardentix::cli::SaveMachine()) return kExitMachine;
  return status;
}

}  // namespace

namespace ardentix::cli {

namespace {

int RunInvocation(const std::vector<std::string>& args) {
  Invocation invocation;
  if (const std::optional<int> status = Prepare(kBuild, args, &invocation)) return *status;
  const CommandSpec& command = *invocation.command;
  const std::string name(command.name);
  // Usage errors come before the machine is opened or made.
  const std::optional<ParsedArguments> parsed = ParseArguments(command, kBuild, invocation.args);
  if (!parsed) return kExitUsage;
  if (!invocation.global.fresh) {
    return Run(command, *parsed, invocation.global.machine.value_or(kDefaultMachine));
  }
  if (invocation.global.machine) {
    return UsageError("", "--fresh runs on a temporary machine: give it or --machine, not both");
  }
  // A command that needs no machine has no use for it either.
  if (MachineUseOf(command, *parsed) == MachineUse::kNone) {
    return Run(command, *parsed, kDefaultMachine);
  }
  if (!OnlyReads(command, *parsed)) {
    return UsageError(name, "--fresh is for commands that only read; to see what " + name +
                                " does on a fresh machine: ardentix --fresh plan " + name + " ...");
  }
  emu::TemporaryMachine fresh("fresh");
  if (const int status = BootTemporary(&fresh); status != kExitSuccess) return status;
  return Run(command, *parsed, fresh.folder());
}

}  // namespace

int RunArguments(const std::vector<std::string>& args) {
  // plan runs its command through here too: the report is printed once, by the outer run.
  static int depth = 0;
  if (depth == 0) CollectEngineEvents();
  ++depth;
  const int status = RunInvocation(args);
  --depth;
  // A usage error prints none: nothing ran, and stderr says why.
  if (depth == 0 && Report().wanted && status != kExitUsage) PrintReport(status);
  return status;
}

}  // namespace ardentix::cli
