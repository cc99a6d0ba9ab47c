// mkdir: makes a folder, and the folders above it, on the opened machine.
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/status.h"
#include "cli/system.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

int RunMkdirCommand(const CommandCall& call) {
  const std::string& folder = call.args.operands[0];
  const bool there = IsFolder(folder);
  if (!emu::CreateFolders(folder)) {
    const std::string fault = MachinePathFault(folder);
    std::cerr << "ardentix: cannot create the folder " << folder
              << (fault.empty() ? "" : ": " + fault) << "\n";
    return kExitMachine;
  }
  // Said either way, so that a run is never silent about what it did.
  std::cout << (there ? "folder already there: " : "folder created ") << folder << "\n";
  return kExitSuccess;
}

}  // namespace ardentix::cli
