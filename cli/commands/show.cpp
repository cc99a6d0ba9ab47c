// show: the machine's registry as REGEDIT4 lines for reading (or JSON).
#include <iostream>
#include <vector>

#include "cli/commands/handlers.h"
#include "cli/report.h"
#include "cli/status.h"
#include "platform/emulated/machine.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

int RunShowCommand(const CommandCall& call) {
  const std::vector<winrules::regfile::Key> keys = emu::RegistrySnapshot();
  if (call.args.Has("--json")) {
    Report().result = {{"registry", JsonRegistry(keys)}};
  } else {
    std::cout << ShowRegistry(keys);
  }
  return kExitSuccess;
}

}  // namespace ardentix::cli
