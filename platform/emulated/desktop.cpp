// The model machine's desktop: windows, messages, message boxes and fonts (see machine_internal.h).
// Model of the machine; no host path leaks out of it. Files are reached only through the
// machine's path mapping.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"
#include "winrules/fontres.h"
#include "winrules/winpath.h"

namespace emu {

using platform::HWND;
using platform::UINT;

namespace {

// Registered message numbers come from the string-atom range.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;
// An atom's name holds at most 255 characters; a longer one cannot be registered.
constexpr std::size_t kMaxAtomName = 255;
// Window handles count on from the machine state's first one, over boots.
constexpr std::uintptr_t kWindowHandleStep = 4;
// A pointer below this is an atom (MAKEINTATOM), not a class name.
constexpr std::uintptr_t kAtomLimit = 0x10000;
// What a box that could not be shown answers.
constexpr int kMessageBoxFailed = 0;

constexpr char kWindowsSection[] = "[windows]";
constexpr std::size_t kEscapeSize = 4;  // "%XX" and its NUL
constexpr char kOpenState[] = "open";
constexpr char kHungState[] = "hung";

using internal::Desktop;

Desktop& TheDesktop() { return internal::Machine().machine.desktop; }

std::uintptr_t& NextHandle() { return internal::Machine().next_window_handle; }

// Kept over boots: the command sets it once for the process.
std::function<int(const MessageBoxShown&)>& Handler() {
  return internal::Machine().message_box_handler;
}

Window* FindByHandle(HWND handle) {
  for (Window& window : TheDesktop().windows) {
    if (window.handle == handle) return &window;
  }
  return nullptr;
}

std::string RegisteredName(UINT message) {
  const std::vector<std::string>& registered = TheDesktop().registered;
  if (message < kFirstRegisteredMessage) return {};
  const std::size_t index = message - kFirstRegisteredMessage;
  return index < registered.size() ? registered[index] : std::string();
}

Message NewMessage(bool sent, HWND target, UINT message, platform::WPARAM wparam,
                   platform::LPARAM lparam) {
  return {sent, target, message, RegisteredName(message), wparam, lparam, {}, {}};
}

// Window lines in the configuration: "%", tab and line ends are written as %XX.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
      char code[kEscapeSize];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = i + 1; k <= i + 2; ++k) {
      const char c = text[k];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
      else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else return std::nullopt;
      value = value * 16 + digit;
    }
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

// Fonts ------------------------------------------------------------------------------------------

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool HasNoFolder(std::string_view name) {
  return name.find_first_of("\\/:") == std::string_view::npos;
}

std::string FontsFolder() { return winrules::winpath::FontsFolder(CurrentConfig().windows_dir); }

// A font file as the font calls take it: a bare name lies in the Fonts folder; anything else is a
// path (a relative one from the machine's current folder, the root of C:).
std::optional<std::string> FontHostPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (HasNoFolder(name)) return internal::MapWindowsPath(FontsFolder() + std::string(name));
  return internal::MapWindowsPath(name);
}

std::string FontWindowsPath(std::string_view name) {
  const std::string full = HasNoFolder(name) ? FontsFolder() + std::string(name) : std::string(name);
  const std::optional<winpath::Path> parsed = winpath::Parse(full, "C:\\");
  return parsed ? winpath::Format(*parsed) : full;
}

// A file another process holds open without sharing cannot be read.
std::optional<std::string> ReadFontFile(const std::string& host) {
  if (internal::IsFileLocked(host)) return std::nullopt;
  return internal::ReadHostFile(host);
}

// A TrueType or OpenType file starts with its version tag: 1.0, "true", "OTTO" or, for a
// collection, "ttcf".
bool HasFontTag(const std::string& bytes) {
  static const std::string kTags[] = {std::string("\x00\x01\x00\x00", 4), "true", "OTTO",
                                      "ttcf"};
  for (const std::string& tag : kTags) {
    if (StartsWith(bytes, tag)) return true;
  }
  return false;
}

bool IsTrueTypeFile(const std::string& host) {
  const std::optional<std::string> bytes = ReadFontFile(host);
  return bytes && HasFontTag(*bytes);
}

// Whether the file at `host` can be loaded: a TrueType file, or a resource file whose font file
// (a bare name in the Fonts folder, or the path it stores) is one.
bool IsLoadableFont(const std::string& host) {
  const std::optional<std::string> bytes = ReadFontFile(host);
  if (!bytes) return false;
  if (HasFontTag(*bytes)) return true;
  const std::optional<winrules::fontres::FontResource> stored = winrules::fontres::Parse(*bytes);
  if (!stored) return false;
  const std::optional<std::string> font = FontHostPath(stored->font_file);
  return font && IsTrueTypeFile(*font);
}

std::vector<Desktop::Font>::iterator LoadedFontAt(const std::string& host) {
  std::vector<Desktop::Font>& fonts = TheDesktop().fonts;
  for (auto font = fonts.begin(); font != fonts.end(); ++font) {
    if (winrules::EqualsIgnoringCase(font->host, host)) return font;
  }
  return fonts.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Windows.

HWND OpenWindow(std::string_view class_name, std::string_view title) {
  if (class_name.empty()) return nullptr;
  std::uintptr_t& next = NextHandle();
  const HWND handle = reinterpret_cast<HWND>(next);
  next += kWindowHandleStep;
  TheDesktop().windows.push_back({handle, std::string(class_name), std::string(title), false});
  return handle;
}

bool CloseWindow(HWND window) {
  std::vector<Window>& windows = TheDesktop().windows;
  for (auto open = windows.begin(); open != windows.end(); ++open) {
    if (open->handle == window) {
      windows.erase(open);
      return true;
    }
  }
  return false;
}

bool CloseWindowOfClass(std::string_view class_name) {
  std::vector<Window>& windows = TheDesktop().windows;
  for (auto open = windows.rbegin(); open != windows.rend(); ++open) {
    if (winrules::EqualsIgnoringCase(open->class_name, class_name)) {
      windows.erase(std::next(open).base());
      return true;
    }
  }
  return false;
}

void SetWindowHung(HWND window, bool hung) {
  if (Window* found = FindByHandle(window)) found->hung = hung;
}

std::vector<Window> Windows() { return TheDesktop().windows; }

std::vector<Message> MessageLog() { return TheDesktop().log; }

void QueueMessageBoxAnswer(int button) { TheDesktop().queued_answers.push_back({button, {}}); }

void QueueMessageBoxAnswer(int button, std::string_view close_class) {
  TheDesktop().queued_answers.push_back({button, std::string(close_class)});
}

void SetMessageBoxHandler(std::function<int(const MessageBoxShown&)> handler) {
  Handler() = std::move(handler);
}

std::vector<MessageBoxShown> MessageBoxesShown() { return TheDesktop().boxes; }

std::vector<LoadedFont> LoadedFonts() {
  std::vector<LoadedFont> fonts;
  for (const Desktop::Font& font : TheDesktop().fonts) fonts.push_back(font.shown);
  return fonts;
}

bool IsLoadableFontFile(std::string_view windows_path) {
  const std::optional<std::string> host = internal::MapWindowsPath(windows_path);
  return host && IsLoadableFont(*host);
}

std::string TrueTypeFontBytes() {
  // The offset table of a TrueType file: version 1.0, ten tables, and the binary-search fields
  // that follow from that count.
  static const std::string bytes("\x00\x01\x00\x00\x00\x0A\x00\x80\x00\x03\x00\x20", 12);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Saving with the machine: open windows only; messages, boxes, fonts and registered messages
// belong to the process.

namespace internal {

std::string DesktopText() {
  const std::vector<Window>& windows = TheDesktop().windows;
  if (windows.empty()) return {};
  std::string text = std::string(kWindowsSection) + "\n";
  for (const Window& window : windows) {
    // "open CLASS<TAB>TITLE"; the class may hold blanks, so the tab ends it.
    text += std::string(window.hung ? kHungState : kOpenState) + " " + Escape(window.class_name);
    if (!window.title.empty()) text += "\t" + Escape(window.title);
    text += "\n";
  }
  return text;
}

bool LoadDesktopLine(const std::string& section, const std::string& line) {
  if (section != kWindowsSection) return false;
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  const std::string state = line.substr(0, blank);
  if (state != kOpenState && state != kHungState) return false;
  const std::size_t tab = line.find('\t', blank + 1);
  const std::optional<std::string> class_name =
      Unescape(std::string_view(line).substr(blank + 1, tab == std::string::npos
                                                             ? std::string::npos
                                                             : tab - blank - 1));
  const std::optional<std::string> title =
      tab == std::string::npos ? std::optional<std::string>("")
                               : Unescape(std::string_view(line).substr(tab + 1));
  if (!class_name || !title) return false;
  const HWND window = OpenWindow(*class_name, *title);
  if (window == nullptr) return false;
  SetWindowHung(window, state == kHungState);
  return true;
}

}  // namespace internal
}  // namespace emu

// =============================================================================================
// The seam, over the model.

namespace platform {

using emu::internal::Check;

HWND FindWindow(const char* class_name, const char* window_name) {
  if (Check("FindWindow")) return nullptr;
  if (class_name != nullptr && reinterpret_cast<std::uintptr_t>(class_name) < emu::kAtomLimit) {
    return nullptr;  // a class atom: the model registers no classes
  }
  // The topmost match: the window opened last.
  const std::vector<emu::Window>& windows = emu::TheDesktop().windows;
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    if (class_name != nullptr && !winrules::EqualsIgnoringCase(window->class_name, class_name)) {
      continue;
    }
    if (window_name != nullptr && !winrules::EqualsIgnoringCase(window->title, window_name)) {
      continue;
    }
    return window->handle;
  }
  return nullptr;
}

UINT RegisterWindowMessage(const char* name) {
  if (Check("RegisterWindowMessage")) return 0;
  if (name == nullptr || name[0] == '\0') return 0;
  const std::string_view wanted = name;
  if (wanted.size() > emu::kMaxAtomName) return 0;
  std::vector<std::string>& registered = emu::TheDesktop().registered;
  for (std::size_t i = 0; i < registered.size(); ++i) {
    if (winrules::EqualsIgnoringCase(registered[i], wanted)) {
      return emu::kFirstRegisteredMessage + static_cast<UINT>(i);
    }
  }
  if (registered.size() > emu::kLastRegisteredMessage - emu::kFirstRegisteredMessage) return 0;
  registered.emplace_back(wanted);
  return emu::kFirstRegisteredMessage + static_cast<UINT>(registered.size() - 1);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (Check("PostMessage")) return 0;
  emu::Message posted = emu::NewMessage(false, window, message, wparam, lparam);
  // Posting does not wait: a hung window gets the message in its queue all the same.
  if (window == HWND_BROADCAST) {
    for (const emu::Window& target : emu::TheDesktop().windows) posted.reached.push_back(target.class_name);
  } else if (window != nullptr) {
    const emu::Window* target = emu::FindByHandle(window);
    if (target == nullptr) return 0;  // ERROR_INVALID_WINDOW_HANDLE
    posted.reached.push_back(target->class_name);
  }
  // A null window posts to the calling thread's own queue, which reaches no window.
  emu::TheDesktop().log.push_back(std::move(posted));
  return 1;
}

// A hung window is passed over: at once with SMTO_ABORTIFHUNG, otherwise after the timeout, which
// the model does not wait out. Either way it has not handled the message.
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT /*flags*/,
                           UINT /*timeout_ms*/, DWORD_PTR* result) {
  if (Check("SendMessageTimeout")) return 0;
  emu::Message sent = emu::NewMessage(true, window, message, wparam, lparam);
  LRESULT status = 1;
  if (window == HWND_BROADCAST) {
    for (const emu::Window& target : emu::TheDesktop().windows) {
      (target.hung ? sent.skipped : sent.reached).push_back(target.class_name);
    }
  } else {
    const emu::Window* target = emu::FindByHandle(window);
    if (target == nullptr) return 0;  // ERROR_INVALID_WINDOW_HANDLE
    (target->hung ? sent.skipped : sent.reached).push_back(target->class_name);
    if (target->hung) status = 0;  // ERROR_TIMEOUT
  }
  // The windows' default handling answers 0.
  if (result != nullptr && status != 0) *result = 0;
  emu::TheDesktop().log.push_back(std::move(sent));
  return status;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (Check("MessageBox")) return emu::kMessageBoxFailed;
  emu::MessageBoxShown box;
  if (owner != nullptr) {
    const emu::Window* window = emu::FindByHandle(owner);
    if (window == nullptr) return emu::kMessageBoxFailed;  // ERROR_INVALID_WINDOW_HANDLE
    box.owner_class = window->class_name;
  }
  box.text = text == nullptr ? "" : text;
  box.caption = caption == nullptr ? "Error" : caption;  // Windows' default caption
  box.style = type;
  box.answer = emu::kMessageBoxFailed;
  auto& queued = emu::TheDesktop().queued_answers;
  if (!queued.empty()) {
    box.answer = queued.front().button;
    if (!queued.front().close_class.empty()) emu::CloseWindowOfClass(queued.front().close_class);
    queued.erase(queued.begin());
  } else if (emu::Handler()) {
    box.answer = emu::Handler()(box);
  }
  // Without an answer the box never appeared.
  if (box.answer == emu::kMessageBoxFailed) return emu::kMessageBoxFailed;
  emu::TheDesktop().boxes.push_back(box);
  return box.answer;
}

int AddFontResource(const char* file_name) {
  if (Check("AddFontResource")) return 0;
  if (file_name == nullptr) return 0;
  const std::optional<std::string> host = emu::FontHostPath(file_name);
  if (!host || !emu::IsLoadableFont(*host)) return 0;
  const auto loaded = emu::LoadedFontAt(*host);
  if (loaded != emu::TheDesktop().fonts.end()) {
    ++loaded->shown.count;
  } else {
    // A resource file marked hidden loads its font for this process only.
    const std::optional<std::string> bytes = emu::ReadFontFile(*host);
    const std::optional<winrules::fontres::FontResource> resource =
        bytes ? winrules::fontres::Parse(*bytes) : std::nullopt;
    emu::TheDesktop().fonts.push_back(
        {*host, {emu::FontWindowsPath(file_name), 1, resource && resource->hidden}});
  }
  return 1;  // one font resource per file
}

BOOL RemoveFontResource(const char* file_name) {
  if (Check("RemoveFontResource")) return 0;
  if (file_name == nullptr) return 0;
  const std::optional<std::string> host = emu::FontHostPath(file_name);
  if (!host) return 0;
  const auto loaded = emu::LoadedFontAt(*host);
  if (loaded == emu::TheDesktop().fonts.end()) return 0;
  if (--loaded->shown.count == 0) emu::TheDesktop().fonts.erase(loaded);
  return 1;
}

BOOL CreateScalableFontResource(DWORD hidden, const char* font_resource_file,
                                const char* font_file, const char* current_path) {
  if (Check("CreateScalableFontResource")) return 0;
  if (font_resource_file == nullptr || font_resource_file[0] == '\0' || font_file == nullptr ||
      font_file[0] == '\0') {
    return 0;
  }
  const std::optional<std::string> resource = emu::internal::MapWindowsPath(font_resource_file);
  if (!resource) return 0;
  if (emu::internal::ReadHostFile(*resource)) return 0;  // ERROR_FILE_EXISTS
  // The font file is the current path and the name together, or the name alone without one.
  std::string font_path = font_file;
  if (current_path != nullptr && current_path[0] != '\0') {
    font_path = current_path;
    if (font_path.back() != '\\' && font_path.back() != '/') font_path += '\\';
    font_path += font_file;
  }
  const std::optional<std::string> font = emu::internal::MapWindowsPath(font_path);
  if (!font || !emu::IsTrueTypeFile(*font)) return 0;  // ERROR_INVALID_PARAMETER
  // The name is stored as given: a bare name is looked for in the Fonts folder when loaded.
  const std::string bytes = winrules::fontres::Format(font_file, hidden != 0);
  return emu::internal::WriteHostFileAtomically(*resource, bytes) ? 1 : 0;
}

int wsprintf(char* buffer, const char* format, ...) {
  // The output stops at 1,024 bytes with the NUL, as the real call's does.
  constexpr std::size_t kOutputLimit = 1024;
  char text[kOutputLimit];
  va_list arguments;
  va_start(arguments, format);
  const int wanted = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (wanted < 0) return 0;
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(wanted),
                                                   kOutputLimit - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace platform
