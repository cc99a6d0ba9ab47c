// windows: the model machine's open top-level windows, which the Office installer and the
// running-application check look for.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands/handlers.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

namespace {

int ListWindows() {
  const std::vector<emu::Window> windows = emu::Windows();
  // With --json the windows go into the report's result as an array of class, title and hung flag,
  // and nothing is printed here; the report is printed after the handler returns.
  if (Report().wanted) {
    Json listed = Json::array();
    for (const emu::Window& window : windows) {
      listed.push_back({{"class", JsonText(window.class_name)},
                        {"title", JsonText(window.title)},
                        {"hung", window.hung}});
    }
    Report().result = {{"windows", std::move(listed)}};
    return kExitSuccess;
  }
  // An empty list still prints one line, so the text output is never empty.
  if (windows.empty()) std::cout << "no windows open\n";
  for (const emu::Window& window : windows) {
    // Each window takes one line: its class, then its quoted title only when there is one, then a
    // hung mark.
    std::cout << DisplayBytes(window.class_name);
    if (!window.title.empty()) std::cout << " " << QuotedText(window.title);
    if (window.hung) std::cout << " (hung)";
    std::cout << "\n";
  }
  return kExitSuccess;
}

}  // namespace

int RunWindowsCommand(const CommandCall& call) {
  const std::string_view subcommand = call.args.subcommand->name;
  if (subcommand == "windows list") return ListWindows();
  // Every subcommand other than list takes the window class as its first operand, which is read
  // only after list has returned.
  const std::string& window_class = call.args.operands[0];
  if (window_class.empty()) return UsageError(subcommand, "a window class is not empty");
  if (subcommand == "windows open") {
    emu::OpenWindow(window_class);
    std::cout << "opened a window of class " << window_class << "\n";
    return kExitSuccess;
  }
  // Any subcommand other than list and open closes a window; a false return means no window of
  // that class was open, and the run fails.
  if (!emu::CloseWindowOfClass(window_class)) {
    return Complain("no window of class " + window_class + " is open", kExitFailed);
  }
  std::cout << "closed a window of class " << window_class << "\n";
  return kExitSuccess;
}

}  // namespace ardentix::cli
