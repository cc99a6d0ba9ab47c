// The usage error and plain error messages of both programs.
#include "cli/status.h"

#include <cstdio>
#include <string>

namespace ardentix::cli {

int UsageError(std::string_view command, std::string_view message) {
  const std::string help =
      command.empty() ? "ardentix --help" : "ardentix " + std::string(command) + " --help";
  std::fprintf(stderr, "ardentix: %.*s\n(see '%s')\n", static_cast<int>(message.size()),
               message.data(), help.c_str());
  return kExitUsage;
}

int Complain(std::string_view message, int status) {
  std::fprintf(stderr, "ardentix: %.*s\n", static_cast<int>(message.size()), message.data());
  return status;
}

}  // namespace ardentix::cli
