// convert: a registry file as a registry script that writes the same values (with an UNINSTALL
// section that removes them), and a registry script as the registry files its apply and undo
// amount to on the machine.
#pragma once

#include <optional>
#include <string>

#include "cli/command_table.h"

namespace ardentix::cli {

// Runs `convert` when `name` is it (nullopt otherwise) and returns the exit status. `machine` is
// the folder given with --machine; convert works on a private copy of it (or on a fresh machine
// with --fresh) and never changes it.
std::optional<int> RunConvertCommand(const std::string& name, const ParsedArguments& args,
                                     const std::string& machine);

}  // namespace ardentix::cli
