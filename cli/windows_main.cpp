// ardentix.exe: the command on Windows. It runs the same handlers as the Linux command, over the
// real system: the exports of the Ardentix.dll next to it (cli/exports_dll.cpp) and what it can
// see of the registry and the files around them (cli/system_win32.cpp). The tools that need the
// model machine are not here.
// The command's own headers come before <windows.h>, whose macros (HKEY_CURRENT_USER, RegOpenKey,
// ...) would otherwise rewrite the names the platform seam declares in them.
#include "cli/command_table.h"
#include "cli/commands/handlers.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "winrules/codepage.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ardentix::cli::kExitUsage;

constexpr ardentix::cli::Build kBuild = ardentix::cli::kWindowsBuild;

// cmd.exe passes "C:\Dir\" on as C:\Dir" (the backslash quotes the closing quote): said before the
// export runs, as the text is used as it came.
// A '"' in an argument: cmd.exe passes one when a quoted path ends in a backslash
// ("C:\Dir\" gives C:\Dir"), and the argument then runs on over the ones after it. No Windows
// path holds a '"', so a command that changes the system refuses it (exit 2) rather than write it;
// one that only reads warns and goes on.
std::optional<int> CheckQuotes(const ardentix::cli::CommandSpec& command,
                               const std::vector<std::string>& args) {
  const bool changes = command.machine == ardentix::cli::MachineUse::kChanges;
  for (const std::string& text : args) {
    if (text.find('"') == std::string::npos) continue;
    std::fprintf(stderr,
                 "ardentix: %s'%s' holds a '\"': cmd.exe leaves one when a quoted path ends in a "
                 "backslash (\"C:\\Dir\\\"), and takes in the arguments after it; write "
                 "\"C:\\Dir\\\\\" or leave out the last backslash%s\n",
                 changes ? "" : "warning: ", text.c_str(),
                 changes ? " (nothing was changed)" : "");
    if (changes) return ardentix::cli::kExitUsage;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  ardentix::cli::Invocation invocation;
  if (const std::optional<int> status = ardentix::cli::Prepare(
          kBuild, std::vector<std::string>(argv + 1, argv + argc), &invocation)) {
    return *status;
  }
  // Before the arguments are read: a swallowed argument would be taken for an extra operand.
  if (const std::optional<int> status = CheckQuotes(*invocation.command, invocation.args)) {
    return *status;
  }
  const std::optional<ardentix::cli::ParsedArguments> parsed =
      ardentix::cli::ParseArguments(*invocation.command, kBuild, invocation.args);
  if (!parsed) return kExitUsage;
  const std::string name(invocation.command->name);
  // Stored bytes are shown decoded in the code page asked for, else in this system's ANSI code
  // page where the report knows it, else in 1252 as on the Linux command's machine.
  if (const std::optional<std::string> page = parsed->Value("--code-page"); page && name != "lint") {
    const int code_page = ardentix::cli::CodePageValue(name, "--code-page", *page);
    if (code_page == 0) return kExitUsage;
    ardentix::cli::SetDisplayCodePage(code_page);
  } else if (winrules::codepage::Known(static_cast<int>(GetACP()))) {
    ardentix::cli::SetDisplayCodePage(static_cast<int>(GetACP()));
  }
  ardentix::cli::Envelope& report = ardentix::cli::Report();
  report.command = name;
  report.wanted = parsed->Has("--json");
  // There is no machine folder here.
  const std::string no_machine;
  const ardentix::cli::Handler* handler =
      ardentix::cli::FindHandler(ardentix::cli::kHandlersOfBothPrograms, name);
  if (handler == nullptr) return ardentix::cli::UsageError("", "unknown command '" + name + "'");
  const int status =
      handler->run(ardentix::cli::CommandCall{*invocation.command, *parsed, no_machine});
  if (report.wanted && status != kExitUsage) ardentix::cli::PrintReport(status);
  return status;
}
