// Commands of ardentix beyond the registry script ones, each group in its own file. A group's
// Run function is handed the command name and the arguments after it, on an opened machine; it
// returns nullopt when the name is not one of its commands, else the exit status (0 the export
// succeeded, 1 it returned failure, 2 usage error). The machine is saved after a status of 0 or 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

}  // namespace ardentix::cli
