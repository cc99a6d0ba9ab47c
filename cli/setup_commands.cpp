// check-apps, install-fonts, program-folder and record-path: the setup services and the font
// installation on the machine, each with a report of what it changed and showed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "winrules/codepage.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "winrules/ascii.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIniListSize = 65536;  // WIN.INI key lists and values read for the report
constexpr char kWinIni[] = "win.ini";
const char* const kWinIniSections[] = {"Fonts", "FontSubstitutes"};

// The library's Russian texts are stored in code page 1251.
std::string Cp1251ToUtf8(std::string_view bytes) { return winrules::codepage::ToUtf8(bytes, 1251); }

// Formats `number` as upper-case hex after "0x", zero-padded to at least `digits` digits:
// Hex(0x1D, 4) gives "0x001D", while Hex(0x3FF, 2) gives "0x3FF" because the width is only a
// minimum.
std::string Hex(std::uintmax_t number, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*jX", digits, number);
  return text;
}

// Joins the names with commas: {"Main", "Help"} gives "Main, Help", and an empty vector gives "".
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
    // The number is always shown. A registered message's name goes in front of it, as "MyMsg
    // (0xC123)", and that name takes precedence over the WM_FONTCHANGE check.
    std::string name = Hex(message.message, 4);
    if (!message.registered_name.empty()) {
      name = message.registered_name + " (" + name + ")";
    } else if (message.message == platform::WM_FONTCHANGE) {
      name = "WM_FONTCHANGE";
    }
    // HWND_BROADCAST reads as "all windows". Any other target prints its handle value with no zero
    // padding.
    const std::string target =
        message.target == platform::HWND_BROADCAST
            ? "all windows"
            : "window " + Hex(reinterpret_cast<std::uintptr_t>(message.target), 1);
    // The verb comes from whether the message was sent or posted. The windows it reached are
    // listed, and then any hung windows it skipped.
    text += std::string(message.sent ? "sent " : "posted ") + name + " to " + target;
    text += message.reached.empty() ? "; reached no window" : "; reached " + Join(message.reached);
    if (!message.skipped.empty()) text += "; passed over (hung) " + Join(message.skipped);
    text += "\n";
  }
  return text;
}

// Only the two answers that check-apps deals with get names. Any other code, such as the 0 of a
// box that was not shown, prints as its number.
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
  // Answered boxes come first, then those left without an answer. Each line ends with what the box
  // got, and its text is converted from code page 1251.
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
  // Keeps asking until a line reads r, retry, c or cancel in any letter case. Anything else,
  // including an empty line, brings the question back.
  for (;;) {
    std::cout << "[r]etry or [c]ancel? " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return platform::IDCANCEL;
    const std::string answer = winrules::AsciiLowered(line);
    if (answer == "r" || answer == "retry") return platform::IDRETRY;
    if (answer == "c" || answer == "cancel") return platform::IDCANCEL;
  }
}

// Windows opened for one run and closed again before the machine is saved.
class RunWindows {
 public:
  // Opens a window of the class on the machine and marks it hung when asked. Its handle is kept so
  // that the destructor closes it.
  void Open(const std::string& class_name, bool hung) {
    const platform::HWND window = emu::OpenWindow(class_name);
    if (hung) emu::SetWindowHung(window, true);
    windows_.push_back(window);
    std::cout << "window of class " << class_name << (hung ? " (hung)" : "")
              << " open for this run\n";
  }
  // Closes the windows this object opened, in opening order, when the command's scope ends. That
  // happens after the report has been printed.
  ~RunWindows() {
    for (platform::HWND window : windows_) emu::CloseWindow(window);
  }

 private:
  std::vector<platform::HWND> windows_;
};

// Parses every --answer before any window is opened, so a bad answer returns a usage error without
// touching the machine. It then opens the --running windows, queues the answers, chooses how later
// boxes are handled, runs CheckApplicationsActive and reports the messages and boxes.
int CheckAppsCommand(const ParsedArguments& parsed) {
  const std::vector<std::string> running = parsed.Values("--running");
  const bool answers_given = parsed.Has("--answer");
  std::vector<int> answers;
  for (const std::string& value : parsed.Values("--answer")) {
    std::istringstream list(value);
    std::string answer;
    // Each --answer may hold a comma-separated list, and several --answer options are taken in
    // order: "--answer retry,cancel" queues IDRETRY and then IDCANCEL. Matching is case-sensitive,
    // unlike the terminal prompt, and "retry,,cancel" fails on its empty item.
    while (std::getline(list, answer, ',')) {
      if (answer == "retry") {
        answers.push_back(platform::IDRETRY);
      } else if (answer == "cancel") {
        answers.push_back(platform::IDCANCEL);
      } else {
        return UsageError("check-apps", "an answer is retry or cancel, not '" + answer + "'");
      }
    }
  }

  RunWindows windows;
  for (const std::string& class_name : running) windows.Open(class_name, false);
  // The answers are queued before the export runs and are used in the order given.
  for (int answer : answers) emu::QueueMessageBoxAnswer(answer);
  // A box past the answers given cannot be shown (0): noted for the report.
  std::vector<emu::MessageBoxShown> unshown;
  // The terminal is asked only when no --answer was given at all and stdin is a terminal.
  // Otherwise each box beyond the queue is added to unshown and answered 0.
  if (!answers_given && ::isatty(STDIN_FILENO) != 0) {
    emu::SetMessageBoxHandler(AskOnTerminal);
  } else {
    emu::SetMessageBoxHandler([&unshown](const emu::MessageBoxShown& box) {
      unshown.push_back(box);
      return 0;
    });
  }
  const int result = ::CheckApplicationsActive();
  // The handler is cleared right after the export because the lambda holds a reference to the
  // local unshown vector.
  emu::SetMessageBoxHandler(nullptr);

  std::cout << "CheckApplicationsActive returned " << result << "\n"
            << DescribeMessages(emu::MessageLog())
            << DescribeBoxes(emu::MessageBoxesShown(), unshown);
  // Only a return of 1 counts as success; 0 or any other value exits with kExitFailed.
  return result == 1 ? kExitSuccess : kExitFailed;
}

// The entries of WIN.INI's font sections: section → key → value.
using IniEntries = std::map<std::string, std::map<std::string, std::string>>;

IniEntries WinIniEntries() {
  IniEntries entries;
  // Both 64K buffers are reused for every section and key, and each value is read with the same
  // size as the key list.
  std::vector<char> keys(kIniListSize);
  std::vector<char> value(kIniListSize);
  for (const char* section : kWinIniSections) {
    const auto size = static_cast<platform::DWORD>(keys.size());
    keys[0] = '\0';
    // Zeroing the first and the last two bytes leaves an empty name in place to end the walk below
    // if the reader writes nothing.
    keys[size - 2] = keys[size - 1] = '\0';
    // A null key name asks for the section's key names. Each name ends in a NUL, and the list ends
    // with an empty name, as "Arial\0Times\0\0".
    platform::GetPrivateProfileString(section, nullptr, "", keys.data(), size, kWinIni);
    // Steps past each name and its NUL until it reaches the empty name that ends the list.
    for (const char* key = keys.data(); *key != '\0'; key += std::strlen(key) + 1) {
      value[0] = '\0';
      platform::GetPrivateProfileString(section, key, "", value.data(), size, kWinIni);
      // A key whose value cannot be found reads as "", the default given above.
      entries[section][key] = value.data();
    }
  }
  return entries;
}

// For each section it lists keys added ("+ key=value"), changed ("~ key=new (was old)") and
// removed ("- key"). For example, a new Arial=arial.ttf gives "WIN.INI [Fonts] + Arial=arial.ttf".
std::string DescribeWinIniChanges(const IniEntries& before, const IniEntries& after) {
  std::string text;
  for (const char* section : kWinIniSections) {
    const auto old_section = before.find(section);
    const auto new_section = after.find(section);
    // A section missing on one side compares as empty, so all of its keys show as added or
    // removed.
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
    // Removals follow additions and changes within each section, and both passes use the maps'
    // sorted key order.
    for (const auto& [key, value] : old_entries) {
      if (new_entries.count(key) == 0) text += head + "- " + key + "\n";
    }
  }
  return text.empty() ? "no WIN.INI font entries changed\n" : text;
}

// Prints one line per loaded font path. A font loaded more than once shows its count, as "(3
// times)".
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
  // The target is the Windows folder's FONTS subfolder: with windows_dir "C:\WINDOWS" and file
  // "x/arial.ttf" it is "C:\WINDOWS\FONTS\arial.ttf". No backslash is added after a folder that
  // already ends in one.
  std::string folder = emu::CurrentConfig().windows_dir;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  folder += "FONTS";
  const std::string target = folder + "\\" + name;
  // A path with no file name, a file that cannot be opened, or one that yields no bytes is
  // reported as unreadable. An empty file counts too, because inserting a stream buffer that gives
  // no characters sets failbit.
  if (name.empty() || !in || !(bytes << in.rdbuf())) {
    std::cerr << "ardentix: cannot read the font file " << file << "\n";
    return false;
  }
  // The FONTS folder is created on the machine before the bytes are written into it.
  if (!emu::CreateFolders(folder) || !emu::WriteFile(target, bytes.str())) {
    std::cerr << "ardentix: cannot copy " << file << " to " << target << "\n";
    return false;
  }
  std::cout << "copied " << file << " to " << target << "\n";
  return true;
}

// Setup runs in a fixed order: the font list is made available on the machine, the --font files
// are copied in, then the --running and --hung windows are opened. After that, Internal007 runs
// between two snapshots of WIN.INI and of the file tree.
int InstallFontsCommand(const ParsedArguments& parsed) {
  const std::vector<std::string>& operands = parsed.operands;
  const std::vector<std::string> fonts = parsed.Values("--font");
  // The export gets 1 when --substitutes-only is present and 0 otherwise.
  const int substitutes_only = parsed.Has("--substitutes-only") ? 1 : 0;
  std::vector<std::pair<std::string, bool>> windows_to_open;
  for (const std::string& class_name : parsed.Values("--running")) {
    windows_to_open.emplace_back(class_name, false);
  }
  for (const std::string& class_name : parsed.Values("--hung")) {
    windows_to_open.emplace_back(class_name, true);
  }

  // The font list is the first operand. If it cannot be used, the command returns kExitMachine
  // before any font is copied.
  const std::optional<std::string> list = FileOnMachine(operands[0]);
  if (!list) return kExitMachine;
  for (const std::string& font : fonts) {
    // The first font that cannot be copied ends the command, and fonts copied before it stay on
    // the machine.
    if (!CopyFontIn(font)) return kExitMachine;
  }
  // Declared after the early returns, so no window is opened when setup fails.
  RunWindows windows;
  for (const auto& [class_name, hung] : windows_to_open) windows.Open(class_name, hung);

  // The snapshots are taken after the copies and the windows, so the report shows only the
  // export's own changes.
  const IniEntries ini_before = WinIniEntries();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::Internal007(list->c_str(), substitutes_only);
  const IniEntries ini_after = WinIniEntries();
  const FileTree files_after = emu::FileSnapshot();

  std::cout << "Internal007 returned " << result << "\n"
            << DescribeWinIniChanges(ini_before, ini_after)
            << DescribeFileChanges(files_before, files_after) << DescribeLoadedFonts()
            << DescribeMessages(emu::MessageLog());
  return result == 1 ? kExitSuccess : kExitFailed;
}

// The buffer starts empty, so the folder line prints blank if the export writes nothing into it.
int ProgramFolderCommand() {
  char folder[platform::kMaxPath] = "";
  const int result = ::Internal015(folder);
  std::cout << "Internal015 returned " << result << "\nfolder: " << folder << "\n";
  return result == 1 ? kExitSuccess : kExitFailed;
}

// Internal010 has nothing to fail at: its 0 is success.
int Internal010Command() {
  std::cout << "Internal010 returned " << ::Internal010() << "\n";
  return kExitSuccess;
}

int RecordPathCommand(const ParsedArguments& parsed) {
  const std::string& folder = parsed.operands[0];
  // Only the first operand is checked as a machine path; the second is passed to the export as
  // given.
  if (!IsMachinePath(folder)) {
    return UsageError("record-path",
                      "record-path needs a folder on the machine, such as C:\\Folder");
  }
  // The file snapshots bracket only the export call, so the report covers just what Internal012
  // changed.
  const FileTree before = emu::FileSnapshot();
  const int result = ::Internal012(folder.c_str(), parsed.operands[1].c_str());
  const FileTree after = emu::FileSnapshot();
  std::cout << "Internal012 returned " << result << "\n" << DescribeFileChanges(before, after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

}  // namespace

// Returns nullopt for any name that none of these five commands takes.
std::optional<int> RunSetupCommand(const std::string& name, const ParsedArguments& args) {
  if (name == "check-apps") return CheckAppsCommand(args);
  if (name == "install-fonts") return InstallFontsCommand(args);
  if (name == "program-folder") return ProgramFolderCommand();
  if (name == "record-path") return RecordPathCommand(args);
  if (name == "internal010") return Internal010Command();
  return std::nullopt;
}

}  // namespace ardentix::cli
