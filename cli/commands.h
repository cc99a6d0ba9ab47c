// Commands of ardentix beyond the registry script ones, each group in its own file. A group's
// Run function is handed the command name and the arguments after it, on an opened machine; it
// returns nullopt when the name is not one of its commands, else the exit status (0 the export
// succeeded, 1 it returned failure, 2 usage error). The machine is saved after a status of 0 or 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "module/exports.h"

namespace ardentix::cli {

// install-office-support, windows
extern const char kOfficeUsage[];
std::optional<int> RunOfficeCommand(const std::string& name, const std::vector<std::string>& args);

// check-apps, install-fonts, program-folder, record-path
extern const char kSetupUsage[];
std::optional<int> RunSetupCommand(const std::string& name, const std::vector<std::string>& args);

// lint: checks a script file of this host, without a machine
extern const char kLintUsage[];
std::optional<int> RunLintCommand(const std::string& name, const std::vector<std::string>& args);

// plan, verify, machine, reg: the release engineer's tools around the exports. `machine` is the
// folder given with --machine (the machine may not exist yet).
extern const char kToolsUsage[];
std::optional<int> RunToolCommand(const std::string& name, const std::vector<std::string>& args,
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
