// A file of the model machine, for the Linux build.
#include "cli/machine_file.h"

#include "platform/emulated/machine.h"

namespace ardentix::cli {

std::optional<std::string> ReadMachineFile(const std::string& path) { return emu::ReadFile(path); }

}  // namespace ardentix::cli
