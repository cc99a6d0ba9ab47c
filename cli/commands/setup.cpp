// What only the model machine arranges and records for the setup services (cli/system.h's
// SetupRun: windows opened for a run, message boxes answered, host fonts copied in, the messages,
// boxes and fonts it recorded), and copy-in, which copies host files into the machine.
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
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "cli/system.h"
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

// The Fonts folder, with its backslash, as Internal007 builds it.
std::string FontsFolder() { return winrules::winpath::FontsFolder(emu::CurrentConfig().windows_dir); }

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
    std::cerr << "ardentix: cannot copy " << file.string() << " to " << DisplayBytes(target)
              << ": " << fault << "\n";
    return false;
  }
  // The folder it goes into, unless that is the drive's root ("C:").
  const std::string folder(winrules::winpath::Parent(target));
  if (folder.size() > 2 && !emu::CreateFolders(folder)) {
    std::cerr << "ardentix: cannot create the folder " << DisplayBytes(folder) << "\n";
    return false;
  }
  if (!emu::WriteFile(target, bytes)) {
    std::cerr << "ardentix: cannot write " << DisplayBytes(target) << "\n";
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
  std::string name;
  if (const std::string fault = MachineFileName(fs::path(file).filename().string(), &name);
      !fault.empty()) {
    std::cerr << "ardentix: cannot copy " << file << " into the machine: " << fault << "\n";
    return false;
  }
  return CopyFileIn(file, FontsFolder() + name);
}

// copy-in HOST WINPATH: a host file (into WINPATH when it is a folder on the machine or ends in a
// backslash, else as WINPATH), or a host folder's files and folders into the folder WINPATH.
int CopyInCommand(const ParsedArguments& parsed) {
  const std::string& host = parsed.operands[0];
  std::string target = parsed.operands[1];
  std::error_code error;
  if (fs::is_regular_file(host, error)) {
    const std::optional<std::string> on_machine = emu::HostPath(target);
    if (target.back() == '\\' || (on_machine && fs::is_directory(*on_machine, error))) {
      if (target.back() != '\\') target += '\\';
      const std::string host_name = fs::path(host).filename().string();
      std::string name;
      if (const std::string fault = MachineFileName(host_name, &name); !fault.empty()) {
        return Complain("cannot copy " + host + " to " + target + host_name + ": " + fault,
                        kExitMachine);
      }
      target += name;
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
  // Each file's path under the folder, its names as the machine holds them.
  std::vector<std::string> inside;
  for (const fs::path& file : files) {
    std::string path = target.back() == '\\' ? target.substr(0, target.size() - 1) : target;
    for (const fs::path& part : fs::relative(file, host, error)) {
      std::string name;
      if (const std::string fault = MachineFileName(part.string(), &name); !fault.empty()) {
        return Complain("cannot copy " + file.string() + ": " + fault + " (nothing was copied)",
                        kExitMachine);
      }
      path += "\\" + name;
    }
    inside.push_back(path);
  }
  if (!emu::CreateFolders(target)) {
    return Complain("cannot create the folder " + target, kExitMachine);
  }
  std::size_t copied = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (fs::is_directory(files[i], error)) {
      if (!emu::CreateFolders(inside[i])) {
        return Complain("cannot create the folder " + DisplayBytes(inside[i]), kExitMachine);
      }
      continue;
    }
    if (!CopyFileIn(files[i], inside[i])) return kExitMachine;
    ++copied;
  }
  if (copied == 0) std::cout << host << " holds no files; " << target << " is there\n";
  return kExitSuccess;
}

}  // namespace

int CheckCopyInOperands(const ParsedArguments& parsed) {
  const std::string& host = parsed.operands[0];
  const std::string& target = parsed.operands[1];
  if (IsMachinePath(target)) return kExitSuccess;
  // The two the wrong way round: the host file comes first.
  if (IsMachinePath(host)) {
    return UsageError("copy-in", "copy-in takes the host file or folder first, then the path on "
                                 "the machine: ardentix copy-in " +
                                     ShellWord(target) + " " + ShellWord(host));
  }
  return UsageError("copy-in", "copy-in copies to a path on the machine, such as C:\\TRANS");
}

int RunCopyInCommand(const CommandCall& call) {
  if (!call.args.Has("--json")) return CopyInCommand(call.args);
  // As JSON: what it says are the messages, the files it wrote the changes.
  const FileTree before = emu::FileSnapshot();
  CapturedOutput captured(true);
  const int status = CopyInCommand(call.args);
  captured.Stop();
  Report().messages = JsonLines(captured.text());
  Report().changes = {{"files", JsonFileChanges(before, emu::FileSnapshot())}};
  return status;
}

// ---- The setup services' runs on the model machine (cli/system.h) ----

struct SetupRun::State {
  RunWindows windows;
  std::vector<std::string> closed;  // for each answer, the class closed while its box was up
  std::vector<emu::MessageBoxShown> unshown;  // boxes past the answers given: not shown (0)
};

SetupRun::SetupRun() : state_(std::make_unique<State>()) {}

SetupRun::~SetupRun() { emu::SetMessageBoxHandler(nullptr); }

bool SetupRun::Prepare(const ParsedArguments& parsed, int* status) {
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
          *status = UsageError("check-apps", "close:CLASS names one class and goes before the "
                                             "answer it comes with, as in close:OpusApp,retry");
          return false;
        }
        close_class = answer.substr(6);
        continue;
      }
      const int button = AnswerButton(answer);
      if (button == 0) {
        *status = UsageError("check-apps", "an answer is retry, cancel or close:CLASS, not '" +
                                               answer + "'");
        return false;
      }
      answers.emplace_back(button, close_class);
      close_class.clear();
    }
  }
  if (!close_class.empty()) {
    *status = UsageError("check-apps", "close:" + close_class +
                                           " needs an answer after it, as in close:" +
                                           close_class + ",retry");
    return false;
  }
  for (const std::string& font : parsed.Values("--font")) {
    if (!CopyFontIn(font)) {
      *status = kExitMachine;
      return false;
    }
  }
  for (const std::string& class_name : parsed.Values("--running")) {
    state_->windows.Open(class_name, false);
  }
  for (const std::string& class_name : parsed.Values("--hung")) {
    state_->windows.Open(class_name, true);
  }
  for (const auto& [button, to_close] : answers) {
    const std::vector<emu::Window> open = emu::Windows();
    // Named, not the binding itself: clang before 16 cannot capture a structured binding.
    const std::string& closing = to_close;
    const bool is_open = std::any_of(open.begin(), open.end(), [&](const emu::Window& window) {
      return winrules::EqualsIgnoringCase(window.class_name, closing);
    });
    if (!to_close.empty() && !is_open) {
      std::cout << "warning: close:" << to_close << ": no window of class " << to_close
                << " is open (open one with --running or windows open)\n";
    }
    state_->closed.push_back(to_close);
    if (to_close.empty()) {
      emu::QueueMessageBoxAnswer(button);
    } else {
      emu::QueueMessageBoxAnswer(button, to_close);
    }
  }
  // A box past the answers given cannot be shown (0): noted for the report.
  if (!parsed.Has("--answer") && ::isatty(STDIN_FILENO) != 0) {
    emu::SetMessageBoxHandler(AskOnTerminal);
  } else {
    emu::SetMessageBoxHandler([state = state_.get()](const emu::MessageBoxShown& box) {
      state->unshown.push_back(box);
      return 0;
    });
  }
  return true;
}

std::string SetupRun::CheckAppsReason(int result) const {
  const std::vector<emu::MessageBoxShown> shown = emu::MessageBoxesShown();
  if (result == 1) {
    return shown.empty() ? "no program it looks for is running (" + OpenWindowNames() + ")"
                         : "after the last Retry no program it looks for was running any more";
  }
  if (!state_->unshown.empty()) {
    return "a box could not be shown (no answer left), which counts as Cancel";
  }
  if (!shown.empty()) {
    return "the last box was answered " + ButtonName(shown.back().answer) +
           ": only Retry tests the programs again";
  }
  return "the check gave up without a box";
}

std::string SetupRun::Describe(bool fonts, bool boxes) const {
  std::string text = fonts ? DescribeLoadedFonts() : "";
  text += DescribeMessages(emu::MessageLog());
  if (boxes) text += DescribeBoxes(emu::MessageBoxesShown(), state_->unshown, state_->closed);
  return text;
}

std::string SetupRun::FontFault(const std::string& file) const {
  // The machine's own test, the one AddFontResource makes.
  return emu::IsLoadableFontFile(file) ? "" : DisplayBytes(file) + " is not a font file";
}

Json RunRecords() {
  return {{"messages_broadcast", JsonMessages()},
          {"message_boxes", JsonBoxes()},
          {"fonts_loaded", JsonFonts()}};
}
}  // namespace ardentix::cli
