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

int WindowsCommand(const std::vector<std::string>& args) {  // its own subcommands
  const bool json = args.size() == 2 && args[0] == "list" && args[1] == "--json";
  if ((args.size() == 1 && args[0] == "list") || json) {
    const std::vector<emu::Window> windows = emu::Windows();
    if (json) {
      Json listed = Json::array();
      for (const emu::Window& window : windows) {
        listed.push_back({{"class", JsonText(window.class_name)},
                          {"title", JsonText(window.title)},
                          {"hung", window.hung}});
      }
      Report().command = "windows list";
      Report().wanted = true;
      Report().result = {{"windows", std::move(listed)}};
      return kExitSuccess;
    }
    if (windows.empty()) std::cout << "no windows open\n";
    for (const emu::Window& window : windows) {
      std::cout << DisplayBytes(window.class_name);
      if (!window.title.empty()) std::cout << " " << QuotedText(window.title);
      if (window.hung) std::cout << " (hung)";
      std::cout << "\n";
    }
    return kExitSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "open") {
    emu::OpenWindow(args[1]);
    std::cout << "opened a window of class " << args[1] << "\n";
    return kExitSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "close") {
    if (!emu::CloseWindowOfClass(args[1])) {
      std::cerr << "ardentix: no window of class " << args[1] << " is open\n";
      return kExitFailed;
    }
    std::cout << "closed a window of class " << args[1] << "\n";
    return kExitSuccess;
  }
  return UsageError("windows", "windows takes open CLASS, close CLASS or list");
}

}  // namespace

int RunWindowsCommand(const CommandCall& call) { return WindowsCommand(call.args.operands); }

}  // namespace ardentix::cli
