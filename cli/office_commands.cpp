// install-office-support and windows: the Office installer export on the machine, and the
// machine's open top-level windows that the installer and the running-application check look for.
#include <cctype>
#include <iostream>

#include "cli/commands.h"
#include "cli/report.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

const char kOfficeUsage[] = R"(  install-office-support [SRC] [--running CLASS]...
                                        run InstallOfficeSupport with the source folder SRC
                                        (holding FVN_OF7.DOT, FVN_OF7.XLA and FVN_OF7.DLL; the
                                        host executable's folder when not given); --running
                                        opens a window of CLASS (OpusApp for Word, XLMAIN for
                                        Excel) for this run only; prints the result and the
                                        registry, file and folder changes
  windows open CLASS | close CLASS | list
                                        open a top-level window of CLASS on the machine, close
                                        the last one opened of CLASS, or list the open windows;
                                        open windows are kept with the machine
)";

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int UsageError(const std::string& message) {
  std::cerr << "ardentix: " << message << "\n";
  return kUsage;
}

bool IsMachinePath(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

int InstallOfficeSupportCommand(const std::vector<std::string>& args) {
  std::vector<std::string> running;
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--running") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError("--running needs a class");
      running.push_back(args[++i]);
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      return UsageError("unknown option '" + args[i] + "' for install-office-support");
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() > 1) return UsageError("install-office-support takes at most one folder");
  if (!operands.empty() && !IsMachinePath(operands[0])) {
    return UsageError("install-office-support needs a folder on the machine, such as C:\\TRANS");
  }

  std::vector<platform::HWND> opened;
  for (const std::string& class_name : running) {
    opened.push_back(emu::OpenWindow(class_name));
    std::cout << "window of class " << class_name << " open for this run\n";
  }
  const std::vector<winrules::regfile::Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::InstallOfficeSupport(operands.empty() ? nullptr : operands[0].c_str());
  const std::vector<winrules::regfile::Key> registry_after = emu::RegistrySnapshot();
  const FileTree files_after = emu::FileSnapshot();
  for (platform::HWND window : opened) emu::CloseWindow(window);

  std::cout << "InstallOfficeSupport returned " << result << "\n"
            << DescribeChanges(registry_before, registry_after)
            << DescribeFileChanges(files_before, files_after);
  return result == 1 ? kSuccess : kFailed;
}

int WindowsCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "list") {
    const std::vector<emu::Window> windows = emu::Windows();
    if (windows.empty()) std::cout << "no windows open\n";
    for (const emu::Window& window : windows) {
      std::cout << window.class_name;
      if (!window.title.empty()) std::cout << " \"" << window.title << "\"";
      if (window.hung) std::cout << " (hung)";
      std::cout << "\n";
    }
    return kSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "open") {
    emu::OpenWindow(args[1]);
    std::cout << "opened a window of class " << args[1] << "\n";
    return kSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "close") {
    if (!emu::CloseWindowOfClass(args[1])) {
      std::cerr << "ardentix: no window of class " << args[1] << " is open\n";
      return kFailed;
    }
    std::cout << "closed a window of class " << args[1] << "\n";
    return kSuccess;
  }
  return UsageError("windows takes open CLASS, close CLASS or list");
}

}  // namespace

std::optional<int> RunOfficeCommand(const std::string& name, const std::vector<std::string>& args) {
  if (name == "install-office-support") return InstallOfficeSupportCommand(args);
  if (name == "windows") return WindowsCommand(args);
  return std::nullopt;
}

}  // namespace ardentix::cli
