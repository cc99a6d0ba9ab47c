// mkdir: makes a folder, and the folders above it, on the opened machine.
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/status.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

int RunMkdirCommand(const CommandCall& call) {
  const std::string& folder = call.args.operands[0];
  if (!emu::CreateFolders(folder)) {
    const std::string fault = MachinePathFault(folder);
    std::cerr << "ardentix: cannot create the folder " << folder
              << (fault.empty() ? "" : ": " + fault) << "\n";
    return kExitMachine;
  }
  return kExitSuccess;
}

}  // namespace ardentix::cli
