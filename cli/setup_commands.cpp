// check-apps, install-fonts, program-folder and record-path: the setup services and the font
// installation on the machine, each with a report of what it changed and showed.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "winrules/codepage.h"
#include "cli/report.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

const char kSetupUsage[] = R"(  check-apps [--running CLASS]... [--answer retry|cancel[,...]]
                                        run CheckApplicationsActive: while a listed program's
                                        window is open it shows its message box, answered in
                                        turn by the --answer list or, without one, on the
                                        terminal; --running opens a window of CLASS for this
                                        run only; prints the result, the messages broadcast
                                        and the boxes shown (their text in UTF-8)
  install-fonts LIST [--substitutes-only] [--font FILE]... [--running CLASS]...
                                        run Internal007 with the font list LIST (a host file
                                        is copied into the machine first); --font copies a
                                        host font file into the Fonts folder first; --running
                                        opens a window of CLASS, and --hung CLASS one that
                                        answers no message, for this run only; prints the
                                        result, the WIN.INI entries and files changed, the
                                        fonts loaded and the messages broadcast
  program-folder                        run Internal015: print the translation program's
                                        folder as folvan.ini or folvanhr.ini records it
  record-path FOLDER PATH               run Internal012: record PATH in FOLDER\Folvan32.uni;
                                        prints the result and the files changed
  internal010                           run Internal010, which does nothing and returns 0
)";

namespace {

namespace fs = std::filesystem;

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr std::size_t kIniListSize = 65536;  // WIN.INI key lists and values read for the report
constexpr char kWinIni[] = "win.ini";
const char* const kWinIniSections[] = {"Fonts", "FontSubstitutes"};

int UsageError(const std::string& message) {
  std::cerr << "ardentix: " << message << "\n";
  return kUsage;
}

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && arg[1] == '-'; }

// The value after an option at `*i`, moving past it; nullopt when there is none.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t* i) {
  if (*i + 1 >= args.size() || args[*i + 1].empty()) return std::nullopt;
  return args[++*i];
}

// The library's Russian texts are stored in code page 1251.
std::string Cp1251ToUtf8(std::string_view bytes) { return winrules::codepage::ToUtf8(bytes, 1251); }

std::string Hex(std::uintmax_t number, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*jX", digits, number);
  return text;
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// One line per message posted or sent during the run, with the windows it reached.
std::string DescribeMessages(const std::vector<emu::Message>& log) {
  if (log.empty()) return "no messages broadcast\n";
  std::string text;
  for (const emu::Message& message : log) {
    std::string name = Hex(message.message, 4);
    if (!message.registered_name.empty()) {
      name = message.registered_name + " (" + name + ")";
    } else if (message.message == platform::WM_FONTCHANGE) {
      name = "WM_FONTCHANGE";
    }
    const std::string target =
        message.target == platform::HWND_BROADCAST
            ? "all windows"
            : "window " + Hex(reinterpret_cast<std::uintptr_t>(message.target), 1);
    text += std::string(message.sent ? "sent " : "posted ") + name + " to " + target;
    text += message.reached.empty() ? "; reached no window" : "; reached " + Join(message.reached);
    if (!message.skipped.empty()) text += "; passed over (hung) " + Join(message.skipped);
    text += "\n";
  }
  return text;
}

std::string ButtonName(int button) {
  if (button == platform::IDRETRY) return "Retry";
  if (button == platform::IDCANCEL) return "Cancel";
  return std::to_string(button);
}

// The head of a box's report line: caption, style and owner.
std::string BoxHeading(const emu::MessageBoxShown& box) {
  return "message box \"" + box.caption + "\", style " + Hex(box.style, 2) + ", " +
         (box.owner_class.empty() ? "no owner" : "owner " + box.owner_class);
}

std::string DescribeBoxes(const std::vector<emu::MessageBoxShown>& shown,
                          const std::vector<emu::MessageBoxShown>& unshown) {
  if (shown.empty() && unshown.empty()) return "no message boxes shown\n";
  std::string text;
  for (const emu::MessageBoxShown& box : shown) {
    text += BoxHeading(box) + ": " + Cp1251ToUtf8(box.text) + " -> " + ButtonName(box.answer) +
            "\n";
  }
  for (const emu::MessageBoxShown& box : unshown) {
    text += BoxHeading(box) + ": " + Cp1251ToUtf8(box.text) +
            " -> not shown: no answer left (give --answer, or run on a terminal)\n";
  }
  return text;
}

// Asks on the terminal; end of input counts as Cancel.
int AskOnTerminal(const emu::MessageBoxShown& box) {
  std::cout << BoxHeading(box) << ":\n  " << Cp1251ToUtf8(box.text) << "\n";
  for (;;) {
    std::cout << "[r]etry or [c]ancel? " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return platform::IDCANCEL;
    for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (answer == "r" || answer == "retry") return platform::IDRETRY;
    if (answer == "c" || answer == "cancel") return platform::IDCANCEL;
  }
}

// Windows opened for one run and closed again before the machine is saved.
class RunWindows {
 public:
  void Open(const std::string& class_name, bool hung) {
    const platform::HWND window = emu::OpenWindow(class_name);
    if (hung) emu::SetWindowHung(window, true);
    windows_.push_back(window);
    std::cout << "window of class " << class_name << (hung ? " (hung)" : "")
              << " open for this run\n";
  }
  ~RunWindows() {
    for (platform::HWND window : windows_) emu::CloseWindow(window);
  }

 private:
  std::vector<platform::HWND> windows_;
};

int CheckAppsCommand(const std::vector<std::string>& args) {
  std::vector<std::string> running;
  std::vector<int> answers;
  bool answers_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option != "--running" && option != "--answer") {
      return UsageError("unknown argument '" + option + "' for check-apps");
    }
    const std::optional<std::string> value = OptionValue(args, &i);
    if (!value) return UsageError(option + " needs a value");
    if (option == "--running") {
      running.push_back(*value);
      continue;
    }
    answers_given = true;
    std::istringstream list(*value);
    std::string answer;
    while (std::getline(list, answer, ',')) {
      if (answer == "retry") {
        answers.push_back(platform::IDRETRY);
      } else if (answer == "cancel") {
        answers.push_back(platform::IDCANCEL);
      } else {
        return UsageError("an answer is retry or cancel, not '" + answer + "'");
      }
    }
  }

  RunWindows windows;
  for (const std::string& class_name : running) windows.Open(class_name, false);
  for (int answer : answers) emu::QueueMessageBoxAnswer(answer);
  // A box past the answers given cannot be shown (0): noted for the report.
  std::vector<emu::MessageBoxShown> unshown;
  if (!answers_given && ::isatty(STDIN_FILENO) != 0) {
    emu::SetMessageBoxHandler(AskOnTerminal);
  } else {
    emu::SetMessageBoxHandler([&unshown](const emu::MessageBoxShown& box) {
      unshown.push_back(box);
      return 0;
    });
  }
  const int result = ::CheckApplicationsActive();
  emu::SetMessageBoxHandler(nullptr);

  std::cout << "CheckApplicationsActive returned " << result << "\n"
            << DescribeMessages(emu::MessageLog())
            << DescribeBoxes(emu::MessageBoxesShown(), unshown);
  return result == 1 ? kSuccess : kFailed;
}

// The entries of WIN.INI's font sections: section → key → value.
using IniEntries = std::map<std::string, std::map<std::string, std::string>>;

IniEntries WinIniEntries() {
  IniEntries entries;
  std::vector<char> keys(kIniListSize);
  std::vector<char> value(kIniListSize);
  for (const char* section : kWinIniSections) {
    const auto size = static_cast<platform::DWORD>(keys.size());
    keys[0] = '\0';
    keys[size - 2] = keys[size - 1] = '\0';
    platform::GetPrivateProfileString(section, nullptr, "", keys.data(), size, kWinIni);
    for (const char* key = keys.data(); *key != '\0'; key += std::strlen(key) + 1) {
      value[0] = '\0';
      platform::GetPrivateProfileString(section, key, "", value.data(), size, kWinIni);
      entries[section][key] = value.data();
    }
  }
  return entries;
}

std::string DescribeWinIniChanges(const IniEntries& before, const IniEntries& after) {
  std::string text;
  for (const char* section : kWinIniSections) {
    const auto old_section = before.find(section);
    const auto new_section = after.find(section);
    const std::map<std::string, std::string> none;
    const auto& old_entries = old_section == before.end() ? none : old_section->second;
    const auto& new_entries = new_section == after.end() ? none : new_section->second;
    const std::string head = std::string("WIN.INI [") + section + "] ";
    for (const auto& [key, value] : new_entries) {
      const auto old = old_entries.find(key);
      if (old == old_entries.end()) {
        text += head + "+ " + key + "=" + value + "\n";
      } else if (old->second != value) {
        text += head + "~ " + key + "=" + value + " (was " + old->second + ")\n";
      }
    }
    for (const auto& [key, value] : old_entries) {
      if (new_entries.count(key) == 0) text += head + "- " + key + "\n";
    }
  }
  return text.empty() ? "no WIN.INI font entries changed\n" : text;
}

std::string DescribeLoadedFonts() {
  const std::vector<emu::LoadedFont> fonts = emu::LoadedFonts();
  if (fonts.empty()) return "no fonts loaded\n";
  std::string text;
  for (const emu::LoadedFont& font : fonts) {
    text += "font loaded " + font.path;
    if (font.count > 1) text += " (" + std::to_string(font.count) + " times)";
    text += "\n";
  }
  return text;
}

// Copies a host font file into the machine's Fonts folder; false after an error message.
bool CopyFontIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  const std::string name = fs::path(file).filename().string();
  std::string folder = emu::CurrentConfig().windows_dir;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  folder += "FONTS";
  const std::string target = folder + "\\" + name;
  if (name.empty() || !in || !(bytes << in.rdbuf())) {
    std::cerr << "ardentix: cannot read the font file " << file << "\n";
    return false;
  }
  if (!emu::CreateFolders(folder) || !emu::WriteFile(target, bytes.str())) {
    std::cerr << "ardentix: cannot copy " << file << " to " << target << "\n";
    return false;
  }
  std::cout << "copied " << file << " to " << target << "\n";
  return true;
}

int InstallFontsCommand(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  std::vector<std::string> fonts;
  std::vector<std::pair<std::string, bool>> windows_to_open;
  int substitutes_only = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--substitutes-only") {
      substitutes_only = 1;
    } else if (arg == "--font" || arg == "--running" || arg == "--hung") {
      const std::optional<std::string> value = OptionValue(args, &i);
      if (!value) return UsageError(arg + " needs a value");
      if (arg == "--font") {
        fonts.push_back(*value);
      } else {
        windows_to_open.emplace_back(*value, arg == "--hung");
      }
    } else if (IsOption(arg)) {
      return UsageError("unknown option '" + arg + "' for install-fonts");
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 1) return UsageError("install-fonts takes one font list");

  const std::optional<std::string> list = FileOnMachine(operands[0]);
  if (!list) return kUsage;
  for (const std::string& font : fonts) {
    if (!CopyFontIn(font)) return kUsage;
  }
  RunWindows windows;
  for (const auto& [class_name, hung] : windows_to_open) windows.Open(class_name, hung);

  const IniEntries ini_before = WinIniEntries();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::Internal007(list->c_str(), substitutes_only);
  const IniEntries ini_after = WinIniEntries();
  const FileTree files_after = emu::FileSnapshot();

  std::cout << "Internal007 returned " << result << "\n"
            << DescribeWinIniChanges(ini_before, ini_after)
            << DescribeFileChanges(files_before, files_after) << DescribeLoadedFonts()
            << DescribeMessages(emu::MessageLog());
  return result == 1 ? kSuccess : kFailed;
}

int ProgramFolderCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("program-folder takes no arguments");
  char folder[platform::kMaxPath] = "";
  const int result = ::Internal015(folder);
  std::cout << "Internal015 returned " << result << "\nfolder: " << folder << "\n";
  return result == 1 ? kSuccess : kFailed;
}

// Internal010 has nothing to fail at: its 0 is success.
int Internal010Command(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("internal010 takes no arguments");
  std::cout << "Internal010 returned " << ::Internal010() << "\n";
  return kSuccess;
}

int RecordPathCommand(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (IsOption(arg)) return UsageError("unknown option '" + arg + "' for record-path");
  }
  if (args.size() != 2) return UsageError("record-path takes a folder and a path");
  const std::string& folder = args[0];
  if (folder.size() < 2 || !std::isalpha(static_cast<unsigned char>(folder[0])) ||
      folder[1] != ':') {
    return UsageError("record-path needs a folder on the machine, such as C:\\Folder");
  }
  const FileTree before = emu::FileSnapshot();
  const int result = ::Internal012(folder.c_str(), args[1].c_str());
  const FileTree after = emu::FileSnapshot();
  std::cout << "Internal012 returned " << result << "\n" << DescribeFileChanges(before, after);
  return result == 1 ? kSuccess : kFailed;
}

}  // namespace

std::optional<int> RunSetupCommand(const std::string& name, const std::vector<std::string>& args) {
  if (name == "check-apps") return CheckAppsCommand(args);
  if (name == "install-fonts") return InstallFontsCommand(args);
  if (name == "program-folder") return ProgramFolderCommand(args);
  if (name == "record-path") return RecordPathCommand(args);
  if (name == "internal010") return Internal010Command(args);
  return std::nullopt;
}

}  // namespace ardentix::cli
