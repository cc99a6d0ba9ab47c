// The usage error and plain error messages of both programs.
#include "cli/status.h"

#include "cli/envelope.h"

#include <cstdio>
#include <string>

#include "winrules/codepage.h"

namespace ardentix::cli {

// Points to the command's own help, such as "ardentix record-path --help", or to "ardentix --help"
// when command is empty. The %.*s format prints the views, which need not end in a NUL.
int UsageError(std::string_view command, std::string_view message) {
  const std::string help =
      command.empty() ? "ardentix --help" : "ardentix " + std::string(command) + " --help";
  std::fprintf(stderr, "ardentix: %.*s\n(see '%s')\n", static_cast<int>(message.size()),
               message.data(), help.c_str());
  return kExitUsage;
}

int CodePageValue(std::string_view command, std::string_view option, std::string_view value) {
  const int code_page = winrules::codepage::Named(value);
  // Named returns 0 for an unrecognised value. The usage error's status is dropped, and the caller
  // gets that 0.
  if (code_page == 0) {
    UsageError(command, std::string(option) + " takes 1251 or 1252, not '" + std::string(value) +
                            "'");
  }
  return code_page;
}

int Complain(std::string_view message, int status) {
  std::fprintf(stderr, "ardentix: %.*s\n", static_cast<int>(message.size()), message.data());
  // A JSON report carries it too.
  Report().messages.push_back("error: " + std::string(message));
  return status;
}

}  // namespace ardentix::cli
