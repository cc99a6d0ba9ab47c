#include "cli/commands.h"
namespace ardentix::cli {
const char kOfficeUsage[] = "";
std::optional<int> RunOfficeCommand(const std::string&, const std::vector<std::string>&) {
  return std::nullopt;
}
}  // namespace ardentix::cli
