// The command's handlers: one for each command, or family of subcommands, each in its own file
// below cli/commands/. Each program's dispatch (cli/run.cpp for the Linux command,
// cli/windows_main.cpp for ardentix.exe) finds a command's handler by name and calls it with the
// arguments read against the command table (cli/command_table.cpp), subcommands included.
#pragma once

#include <string>
#include <string_view>

#include "cli/command_table.h"

namespace ardentix::cli {

// One call of a handler.
struct CommandCall {
  const CommandSpec& command;
  const ParsedArguments& args;
  const std::string& machine;  // the folder given with --machine (the machine may not exist yet)
};

// Each returns the exit status (cli/status.h).
int RunPlanCommand(const CommandCall& call);     // plan COMMAND ...
int RunVerifyCommand(const CommandCall& call);   // verify SCRIPT
int RunMachineCommand(const CommandCall& call);  // machine new | show
int RunRegCommand(const CommandCall& call);      // reg import | export
int RunShowCommand(const CommandCall& call);
int RunGetFolderCommand(const CommandCall& call);
int RunMkdirCommand(const CommandCall& call);
// doreg, undoreg, register, unregister
int RunScriptCommand(const CommandCall& call);
// check-apps, install-fonts, program-folder, record-path, internal010 (both programs)
int RunSetupFamily(const CommandCall& call);
// copy-in: host files into the model machine
int RunCopyInCommand(const CommandCall& call);
// Whether copy-in's operands are host first, machine path second: kExitSuccess, or the usage
// error's status after its message (before a machine is opened or made).
int CheckCopyInOperands(const ParsedArguments& parsed);
// install-office-support (both programs)
int RunOfficeFamily(const CommandCall& call);
// windows open | close | list: the model machine's windows
int RunWindowsCommand(const CommandCall& call);
// convert: works on a private copy of the machine (or a fresh one with --fresh), never on it.
int RunConvertCommand(const CommandCall& call);
// Both programs: lint checks script files of this host, log reads an install log
// (ARDENTIX_LOG) of this host; neither needs a machine or the library.
int RunLintCommand(const CommandCall& call);
int RunLogCommand(const CommandCall& call);
// test: setup scenarios played on fresh temporary model machines, or on this system
// (cli/test_machine.h)
int RunTestCommand(const CommandCall& call);

// A command's handler, found by the command's name.
struct Handler {
  std::string_view name;
  int (*run)(const CommandCall&);
};

// The commands both programs have: the same handler over the model machine and over the real
// system (cli/system.h).
inline constexpr Handler kHandlersOfBothPrograms[] = {
    {"get-folder", RunGetFolderCommand},
    {"doreg", RunScriptCommand},
    {"undoreg", RunScriptCommand},
    {"register", RunScriptCommand},
    {"unregister", RunScriptCommand},
    {"install-office-support", RunOfficeFamily},
    {"check-apps", RunSetupFamily},
    {"install-fonts", RunSetupFamily},
    {"program-folder", RunSetupFamily},
    {"record-path", RunSetupFamily},
    {"internal010", RunSetupFamily},
    {"lint", RunLintCommand},
    {"log", RunLogCommand},
#ifndef __EMSCRIPTEN__
    // The model's scenarios run in child processes, which a page in the browser cannot start.
    {"test", RunTestCommand},
#endif
};

// The handler named `name` in `table`, or null.
template <std::size_t kSize>
const Handler* FindHandler(const Handler (&table)[kSize], std::string_view name) {
  for (const Handler& handler : table) {
    if (handler.name == name) return &handler;
  }
  return nullptr;
}

}  // namespace ardentix::cli
