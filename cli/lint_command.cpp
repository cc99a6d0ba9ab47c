#include "cli/commands.h"
namespace ardentix::cli {
const char kLintUsage[] = "";
std::optional<int> RunLintCommand(const std::string&, const std::vector<std::string>&) {
  return std::nullopt;
}
}  // namespace ardentix::cli
