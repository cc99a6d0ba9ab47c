// Commands of ardentix beyond the registry script ones, each group in its own file. A group's
// Run function is handed the command name and its arguments as read against the command table
// (for a command that reads its own, the arguments as operands), on an opened machine; it
// returns nullopt when the name is not one of its commands, else the exit status (cli/status.h).
// The machine is saved after a status other than kExitUsage. Their synopses and help texts are
// in the command table (cli/command_table.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "module/exports.h"
#include "winrules/ascii.h"

namespace ardentix::cli {

// A path on the machine starts with a drive letter and a colon; anything else names a host file.
inline bool IsMachinePath(const std::string& path) {
  const char drive = winrules::AsciiLower(path.empty() ? '\0' : path[0]);
  return path.size() >= 2 && drive >= 'a' && drive <= 'z' && path[1] == ':';
}

// install-office-support, windows
std::optional<int> RunOfficeCommand(const std::string& name, const ParsedArguments& args);

// check-apps, install-fonts, program-folder, record-path
std::optional<int> RunSetupCommand(const std::string& name, const ParsedArguments& args);

// lint: checks a script file of this host, without a machine
std::optional<int> RunLintCommand(const std::string& name, const ParsedArguments& args);

// log: reads an install log (ARDENTIX_LOG) of this host, without a machine
std::optional<int> RunLogCommand(const std::string& name, const ParsedArguments& args);

// plan, verify, machine, reg: the release engineer's tools around the exports. `machine` is the
// folder given with --machine (the machine may not exist yet).
std::optional<int> RunToolCommand(const std::string& name, const ParsedArguments& args,
                                  const std::string& machine);

// For each entry of a registry script on the machine, its line and how its texts expand, as the
// engine will read them (the UNINSTALL section when `undo`).
std::string TraceScript(const std::string& script, const ArdentixScriptContext& context,
                        bool undo);

// Runs a whole command line (the arguments after the program name), as main does.
int RunArguments(const std::vector<std::string>& args);

// The machine path of a script or list: a host file is first copied into the machine's temporary
// folder (saying so); nullopt after an error message.
std::optional<std::string> FileOnMachine(const std::string& path);
// The machine paths (on-disk case, as FileSnapshot lists them) that FileOnMachine wrote.
const std::vector<std::string>& FilesCopiedIn();

// Opens the machine in `folder`, or starts a fresh one there when the folder is missing or empty;
// false after an error message.
bool OpenMachine(const std::string& folder);

}  // namespace ardentix::cli
