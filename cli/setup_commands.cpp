#include "cli/commands.h"
namespace ardentix::cli {
const char kSetupUsage[] = "";
std::optional<int> RunSetupCommand(const std::string&, const std::vector<std::string>&) {
  return std::nullopt;
}
}  // namespace ardentix::cli
