// check-apps, install-fonts, program-folder, record-path, internal010 and copy-in: the setup
// services and the font installation on the machine, each with a report of what it changed and
// showed and the reason for its result, read from what the command sees on the machine; and the
// copy of host files into the machine.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/reasons.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "fonts/fonts.h"
#include "platform/emulated/machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/profile.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIniListSize = 65536;  // WIN.INI key lists and values read for the report
constexpr char kWinIni[] = "win.ini";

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
  static const char* const kNames[] = {"none", "OK", "Cancel", "Abort", "Retry",
                                       "Ignore", "Yes", "No"};
  if (button >= 0 && button < static_cast<int>(std::size(kNames))) return kNames[button];
  return std::to_string(button);
}

// A message box style in words: its buttons and its icon, the number after them.
std::string StyleName(platform::UINT style) {
  static const char* const kButtons[] = {"OK",           "OK and Cancel", "Abort, Retry and Ignore",
                                         "Yes, No and Cancel", "Yes and No", "Retry and Cancel"};
  static const char* const kIcons[] = {"", "error icon", "question icon", "warning icon",
                                       "information icon"};
  const platform::UINT buttons = style & 0x0F;
  const platform::UINT icon = (style & 0xF0) >> 4;
  std::string text = buttons < std::size(kButtons) ? std::string(kButtons[buttons]) + " buttons"
                                                   : "buttons " + Hex(buttons, 1);
  if (icon != 0) {
    text += icon < std::size(kIcons) ? std::string(", ") + kIcons[icon] : ", icon " + Hex(icon, 1);
  }
  return text + " (" + Hex(style, 2) + ")";
}

// The head of a box's report line: caption, style and owner.
std::string BoxHeading(const emu::MessageBoxShown& box) {
  return "message box \"" + box.caption + "\", " + StyleName(box.style) + ", " +
         (box.owner_class.empty() ? "no owner" : "owner " + box.owner_class);
}

// `closed`: for each box answered from the list, the class closed while it was up (or empty).
std::string DescribeBoxes(const std::vector<emu::MessageBoxShown>& shown,
                          const std::vector<emu::MessageBoxShown>& unshown,
                          const std::vector<std::string>& closed = {}) {
  if (shown.empty() && unshown.empty()) return "no message boxes shown\n";
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const emu::MessageBoxShown& box = shown[i];
    text += BoxHeading(box) + ": " + Cp1251ToUtf8(box.text) + " -> ";
    if (i < closed.size() && !closed[i].empty()) text += "closed " + closed[i] + ", then ";
    text += ButtonName(box.answer) + "\n";
  }
  for (const emu::MessageBoxShown& box : unshown) {
    text += BoxHeading(box) + ": " + Cp1251ToUtf8(box.text) +
            " -> not shown: no answer left (give --answer, or run on a terminal)\n";
  }
  return text;
}

// The button an answer names, without regard to case or surrounding blanks; 0 for none.
int AnswerButton(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  const std::string answer = winrules::AsciiLowered(std::string(text));
  if (answer == "r" || answer == "retry") return platform::IDRETRY;
  if (answer == "c" || answer == "cancel") return platform::IDCANCEL;
  return 0;
}

// Asks on the terminal; end of input (Ctrl-D) counts as Cancel, said on a line of its own.
int AskOnTerminal(const emu::MessageBoxShown& box) {
  std::cout << BoxHeading(box) << ":\n  " << Cp1251ToUtf8(box.text) << "\n";
  for (;;) {
    std::cout << "[r]etry or [c]ancel? " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) {
      std::cout << "\nend of input: Cancel\n";
      return platform::IDCANCEL;
    }
    if (const int button = AnswerButton(line)) return button;
    std::cout << "please answer r (Retry: test the programs again) or c (Cancel: give up), not '"
              << line << "'\n";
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

// The windows open on the machine, by class: "OpusApp, XLMAIN" or "no windows open".
std::string OpenWindowNames() {
  std::vector<std::string> names;
  for (const emu::Window& window : emu::Windows()) names.push_back(window.class_name);
  return names.empty() ? "no windows open" : "windows open: " + Join(names);
}

// Why CheckApplicationsActive returned `result`, from the boxes it showed.
std::string CheckAppsReason(int result, const std::vector<emu::MessageBoxShown>& shown,
                            const std::vector<emu::MessageBoxShown>& unshown) {
  if (result == 1) {
    return shown.empty() ? "no program it looks for is running (" + OpenWindowNames() + ")"
                         : "after the last Retry no program it looks for was running any more";
  }
  if (!unshown.empty()) {
    return "a box could not be shown (no answer left), which counts as Cancel";
  }
  if (!shown.empty()) {
    return "the last box was answered " + ButtonName(shown.back().answer) +
           ": only Retry tests the programs again";
  }
  return "the check gave up without a box";
}

int CheckAppsCommand(const ParsedArguments& parsed) {
  const std::vector<std::string> running = parsed.Values("--running");
  const bool answers_given = parsed.Has("--answer");
  // Each answer, with the class of a program the user closes while the box is up (close:CLASS
  // before it).
  std::vector<std::pair<int, std::string>> answers;
  std::string close_class;
  for (const std::string& value : parsed.Values("--answer")) {
    std::istringstream list(value);
    std::string answer;
    while (std::getline(list, answer, ',')) {
      if (winrules::AsciiLowered(answer.substr(0, 6)) == "close:") {
        if (!close_class.empty() || answer.size() == 6) {
          return UsageError("check-apps", "close:CLASS names one class and goes before the answer "
                                          "it comes with, as in close:OpusApp,retry");
        }
        close_class = answer.substr(6);
        continue;
      }
      const int button = AnswerButton(answer);
      if (button == 0) {
        return UsageError("check-apps", "an answer is retry, cancel or close:CLASS, not '" +
                                            answer + "'");
      }
      answers.emplace_back(button, close_class);
      close_class.clear();
    }
  }
  if (!close_class.empty()) {
    return UsageError("check-apps", "close:" + close_class +
                                        " needs an answer after it, as in close:" + close_class +
                                        ",retry");
  }

  RunWindows windows;
  for (const std::string& class_name : running) windows.Open(class_name, false);
  std::vector<std::string> closed;
  for (const auto& answer : answers) {
    const auto& [button, to_close] = answer;
    const std::vector<emu::Window> open = emu::Windows();
    const bool is_open = std::any_of(open.begin(), open.end(), [&](const emu::Window& window) {
      return winrules::EqualsIgnoringCase(window.class_name, answer.second);
    });
    if (!to_close.empty() && !is_open) {
      std::cout << "warning: close:" << to_close << ": no window of class " << to_close
                << " is open (open one with --running or windows open)\n";
    }
    closed.push_back(to_close);
    if (to_close.empty()) {
      emu::QueueMessageBoxAnswer(button);
    } else {
      emu::QueueMessageBoxAnswer(button, to_close);
    }
  }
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
  const std::vector<emu::MessageBoxShown> shown = emu::MessageBoxesShown();

  std::cout << "CheckApplicationsActive returned " << result << "\n"
            << "reason: " << CheckAppsReason(result, shown, unshown) << "\n"
            << DescribeMessages(emu::MessageLog()) << DescribeBoxes(shown, unshown, closed);
  return result == 1 ? kExitSuccess : kExitFailed;
}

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

// The Fonts folder, with its backslash, as Internal007 builds it.
std::string FontsFolder() {
  std::string folder = emu::CurrentConfig().windows_dir;
  folder = winrules::winpath::WithBackslash(folder);
  return folder + "FONTS\\";
}

// Why an entry's font file cannot be loaded from the machine's Fonts folder (empty when it can).
std::string EntryFault(const FontListEntry& entry) {
  const std::string file = FontFileOf(FontsFolder(), entry.key);
  if (!emu::ReadFile(file)) return DisplayBytes(file) + " is not in the Fonts folder";
  // The machine's own test, the one AddFontResource makes.
  if (!emu::IsLoadableFontFile(file)) return DisplayBytes(file) + " is not a font file";
  return "";
}

std::string DescribeLoadedFonts() {
  const std::vector<emu::LoadedFont> fonts = emu::LoadedFonts();
  if (fonts.empty()) return "no fonts loaded\n";
  std::string text;
  for (const emu::LoadedFont& font : fonts) {
    text += "font loaded " + DisplayBytes(font.path);
    if (font.count > 1) text += " (" + std::to_string(font.count) + " times)";
    if (font.hidden) text += " (hidden: no other program sees it)";
    text += "\n";
  }
  return text;
}

// Copies one host file to a machine path, creating its folder; false after an error message.
bool CopyFileIn(const fs::path& file, const std::string& target) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "";
  if (!in || in.bad()) {
    std::cerr << "ardentix: cannot read " << file.string() << "\n";
    return false;
  }
  if (const std::string fault = MachinePathFault(target); !fault.empty()) {
    std::cerr << "ardentix: cannot copy " << file.string() << " to " << target << ": " << fault
              << "\n";
    return false;
  }
  // The folder it goes into, unless that is the drive's root ("C:").
  const std::string folder(winrules::winpath::Parent(target));
  if (folder.size() > 2 && !emu::CreateFolders(folder)) {
    std::cerr << "ardentix: cannot create the folder " << folder << "\n";
    return false;
  }
  if (!emu::WriteFile(target, bytes)) {
    std::cerr << "ardentix: cannot write " << target << "\n";
    return false;
  }
  std::cout << "copied " << file.string() << " to " << DisplayBytes(target) << "\n";
  return true;
}

// Copies a host font file into the machine's Fonts folder; false after an error message.
bool CopyFontIn(const std::string& file) {
  std::error_code error;
  if (fs::path(file).filename().empty() || !fs::is_regular_file(file, error)) {
    std::cerr << "ardentix: cannot read the font file " << file << "\n";
    return false;
  }
  return CopyFileIn(file, FontsFolder() + fs::path(file).filename().string());
}

int InstallFontsCommand(const ParsedArguments& parsed) {
  const std::string& list_name = parsed.operands[0];
  const std::vector<std::string> fonts = parsed.Values("--font");
  const bool substitutes_only = parsed.Has("--substitutes-only");
  std::vector<std::pair<std::string, bool>> windows_to_open;
  for (const std::string& class_name : parsed.Values("--running")) {
    windows_to_open.emplace_back(class_name, false);
  }
  for (const std::string& class_name : parsed.Values("--hung")) {
    windows_to_open.emplace_back(class_name, true);
  }

  std::error_code error;
  if (!IsMachinePath(list_name) && !fs::is_regular_file(list_name, error)) {
    return Complain("cannot read the font list " + list_name, kExitMachine);
  }
  const std::optional<std::string> list = FileOnMachine(list_name);
  if (!list) return kExitMachine;
  for (const std::string& font : fonts) {
    if (!CopyFontIn(font)) return kExitMachine;
  }
  RunWindows windows;
  for (const auto& [class_name, hung] : windows_to_open) windows.Open(class_name, hung);

  const std::optional<std::string> list_bytes = emu::ReadFile(*list);
  const std::vector<FontListEntry> entries =
      FontListEntries(list_bytes.value_or(""), substitutes_only);
  for (const std::string& warning : FontListWarnings(entries)) {
    std::cout << "warning: " << warning << "\n";
  }
  const std::string reason_before =
      FontsReason(1, *list, list_bytes.has_value(), entries, substitutes_only, EntryFault);
  const IniEntries ini_before = WinIniEntries();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::Internal007(list->c_str(), substitutes_only ? 1 : 0);
  const IniEntries ini_after = WinIniEntries();
  const FileTree files_after = emu::FileSnapshot();
  // The reason is read from the machine as the export found it: a stop depends on the fonts
  // that were in place before it ran.
  const std::string reason =
      result == 1 || reason_before.rfind("stopped at ", 0) == 0
          ? reason_before
          : FontsReason(result, *list, list_bytes.has_value(), entries, substitutes_only, EntryFault);

  std::cout << "Internal007 returned " << result << "\n"
            << "reason: " << reason << "\n"
            << DescribeWinIniChanges(ini_before, ini_after, entries)
            << DescribeFileChanges(files_before, files_after) << DescribeLoadedFonts()
            << DescribeMessages(emu::MessageLog());
  return result == 1 ? kExitSuccess : kExitFailed;
}

bool EntryExists(const std::string& windows_path) {
  const std::optional<std::string> host = emu::HostPath(windows_path);
  std::error_code error;
  return host && fs::exists(*host, error);
}

int ProgramFolderCommand() {
  char folder[platform::kMaxPath] = "";
  const std::string reason = ProgramFolderReason(
      emu::CurrentConfig().windows_dir, EntryExists,
      [](const std::string& record, const char* key) {
        char value[platform::kMaxPath] = "";
        platform::GetPrivateProfileString("Application", key, "", value, sizeof value,
                                          record.c_str());
        return std::string(value);
      });
  const int result = ::Internal015(folder);
  // The folder and the reason hold bytes read from the machine: shown decoded, as stored.
  std::cout << "Internal015 returned " << result << "\nfolder: " << DisplayBytes(folder)
            << "\nreason: " << DisplayBytes(reason) << "\n";
  return result == 1 ? kExitSuccess : kExitFailed;
}

// Internal010 has nothing to fail at: its 0 is success.
int Internal010Command() {
  std::cout << "Internal010 returned " << ::Internal010() << "\nreason: " << kInternal010Reason
            << "\n";
  return kExitSuccess;
}

int RecordPathCommand(const ParsedArguments& parsed) {
  const std::string& folder = parsed.operands[0];
  const std::string& path = parsed.operands[1];
  if (!IsMachinePath(folder)) {
    return UsageError("record-path",
                      "record-path needs a folder on the machine, such as C:\\Folder");
  }
  const FileTree before = emu::FileSnapshot();
  const int result = ::Internal012(folder.c_str(), path.c_str());
  const FileTree after = emu::FileSnapshot();
  const std::optional<std::string> host = emu::HostPath(folder);
  std::error_code error;
  const bool folder_exists = host && fs::is_directory(*host, error);
  std::string reason = RecordPathReason(folder, path, result, folder_exists);
  if (result != 1 && !folder_exists) reason += " (make it first: ardentix mkdir " + folder + ")";
  std::cout << "Internal012 returned " << result << "\nreason: " << DisplayBytes(reason) << "\n"
            << DescribeFileChanges(before, after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

// copy-in HOST WINPATH: a host file (into WINPATH when it is a folder on the machine or ends in a
// backslash, else as WINPATH), or a host folder's files and folders into the folder WINPATH.
int CopyInCommand(const ParsedArguments& parsed) {
  const std::string& host = parsed.operands[0];
  std::string target = parsed.operands[1];
  if (!IsMachinePath(target)) {
    return UsageError("copy-in", "copy-in copies to a path on the machine, such as C:\\TRANS");
  }
  std::error_code error;
  if (fs::is_regular_file(host, error)) {
    const std::optional<std::string> on_machine = emu::HostPath(target);
    if (target.back() == '\\' || (on_machine && fs::is_directory(*on_machine, error))) {
      if (target.back() != '\\') target += '\\';
      target += fs::path(host).filename().string();
    }
    return CopyFileIn(host, target) ? kExitSuccess : kExitMachine;
  }
  if (!fs::is_directory(host, error)) {
    return Complain("cannot read " + host + ": no such file or folder on this host", kExitMachine);
  }
  while (target.size() > 3 && target.back() == '\\') target.pop_back();
  // In name order, so that the report reads the same on every host.
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(host, error), end; !error && it != end;
       it.increment(error)) {
    files.push_back(it->path());
  }
  if (error) return Complain("cannot read the folder " + host, kExitMachine);
  std::sort(files.begin(), files.end());
  // A name no file on the machine can take stops the copy before anything is copied.
  if (const std::string fault = MachinePathFault(target); !fault.empty()) {
    return Complain("cannot copy " + host + " to " + target + ": " + fault, kExitMachine);
  }
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    if (const std::string fault = DeviceNameFault(name); !fault.empty()) {
      return Complain("cannot copy " + file.string() + ": " + fault + " (nothing was copied)",
                      kExitMachine);
    }
  }
  if (!emu::CreateFolders(target)) {
    return Complain("cannot create the folder " + target, kExitMachine);
  }
  std::size_t copied = 0;
  for (const fs::path& file : files) {
    std::string relative = fs::relative(file, host, error).string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const std::string inside = (target.back() == '\\' ? target : target + "\\") + relative;
    if (fs::is_directory(file, error)) {
      if (!emu::CreateFolders(inside)) return Complain("cannot create the folder " + inside,
                                                       kExitMachine);
      continue;
    }
    if (!CopyFileIn(file, inside)) return kExitMachine;
    ++copied;
  }
  if (copied == 0) std::cout << host << " holds no files; " << target << " is there\n";
  return kExitSuccess;
}

}  // namespace

std::optional<int> RunSetupCommand(const std::string& name, const ParsedArguments& args) {
  if (name == "check-apps") return CheckAppsCommand(args);
  if (name == "install-fonts") return InstallFontsCommand(args);
  if (name == "program-folder") return ProgramFolderCommand();
  if (name == "record-path") return RecordPathCommand(args);
  if (name == "internal010") return Internal010Command();
  if (name == "copy-in") return CopyInCommand(args);
  return std::nullopt;
}

namespace {

// A setup command's report as JSON: the lines it prints, its status, and what the run changed
// (registry, files) or did (messages, message boxes, fonts), each as a list.
std::optional<int> SetupCommandAsJson(const std::string& name,
                                      const ParsedArguments& parsed) {
  if (name == "check-apps" && !parsed.Has("--answer")) {
    return UsageError(name, "--json needs --answer: a message box cannot be answered on the "
                            "terminal while the report is JSON");
  }
  const std::vector<winrules::regfile::Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  CapturedOutput captured(true);
  const std::optional<int> status = RunSetupCommand(name, parsed);
  captured.Stop();
  if (!status) return status;
  std::cout << "{\"command\": " << JsonString(name) << ", \"status\": " << *status
            << ", \"output\": " << JsonLines(captured.text()) << ", \"registry\": "
            << JsonRegistryChanges(registry_before, emu::RegistrySnapshot())
            << ", \"files\": " << JsonFileChanges(files_before, emu::FileSnapshot())
            << ", \"messages\": " << JsonMessages()
            << ", \"message_boxes\": " << JsonBoxes()
            << ", \"fonts_loaded\": " << JsonFonts() << "}\n";
  return status;
}

}  // namespace

int RunSetupFamily(const CommandCall& call) {
  const std::string name(call.command.name);
  const std::optional<int> status = call.args.Has("--json") ? SetupCommandAsJson(name, call.args)
                                                            : RunSetupCommand(name, call.args);
  return status.value_or(kExitUsage);
}

}  // namespace ardentix::cli
