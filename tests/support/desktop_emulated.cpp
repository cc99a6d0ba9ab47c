// Test helpers over the model machine: desktop and font files.
#include <cstddef>
#include <map>

#include "platform/emulated/machine.h"
#include "support/support.h"

namespace support {
namespace {

// Bytes after the TrueType header, so the file is more than its first table.
constexpr std::size_t kFontPadding = 256;
constexpr platform::UINT kFirstRegisteredMessage = 0xC000;

// Where the message log stood when each test window was opened: nothing logged earlier reached
// it. Window handles are never reused, so entries of earlier machines do no harm.
std::map<platform::HWND, std::size_t>& LogAtOpen() {
  static std::map<platform::HWND, std::size_t> positions;
  return positions;
}

// Where the list of boxes stood at the last AnswerMessageBoxes.
std::size_t& BoxesBefore() {
  static std::size_t count = 0;
  return count;
}

}  // namespace

bool PutFontFile(const std::string& windows_path) {
  return emu::WriteFile(windows_path, emu::TrueTypeFontBytes() + std::string(kFontPadding, '\0'));
}

// The title is the class name, as under Wine.
platform::HWND OpenWindow(const std::string& class_name) {
  const platform::HWND window = emu::OpenWindow(class_name, class_name);
  if (window != nullptr) LogAtOpen()[window] = emu::MessageLog().size();
  return window;
}

void CloseWindow(platform::HWND window) {
  emu::CloseWindow(window);
  LogAtOpen().erase(window);
}

platform::HWND OpenHungWindow(const std::string& class_name) {
  const platform::HWND window = OpenWindow(class_name);
  emu::SetWindowHung(window, true);
  return window;
}

// Registered messages only, as the real test windows record them.
std::vector<platform::UINT> MessagesReceived(platform::HWND window) {
  std::string class_name;
  for (const emu::Window& open : emu::Windows()) {
    if (open.handle == window) class_name = open.class_name;
  }
  const auto opened = LogAtOpen().find(window);
  const std::vector<emu::Message> log = emu::MessageLog();
  std::size_t first = opened == LogAtOpen().end() ? 0 : opened->second;
  if (first > log.size()) first = 0;
  std::vector<platform::UINT> received;
  for (std::size_t i = first; i < log.size(); ++i) {
    const emu::Message& message = log[i];
    if (message.message < kFirstRegisteredMessage) continue;
    if (message.target != window && message.target != platform::HWND_BROADCAST) continue;
    for (const std::string& reached : message.reached) {
      if (reached == class_name) {
        received.push_back(message.message);
        break;
      }
    }
  }
  return received;
}

void AnswerMessageBoxes(const std::vector<BoxAnswer>& answers) {
  BoxesBefore() = emu::MessageBoxesShown().size();
  for (const BoxAnswer& answer : answers) {
    emu::QueueMessageBoxAnswer(answer.button, answer.close_class);
  }
}

std::vector<ShownBox> ShownMessageBoxes() {
  const std::vector<emu::MessageBoxShown> boxes = emu::MessageBoxesShown();
  // A fresh machine starts the list again.
  const std::size_t first = BoxesBefore() <= boxes.size() ? BoxesBefore() : 0;
  std::vector<ShownBox> shown;
  for (std::size_t i = first; i < boxes.size(); ++i) {
    shown.push_back({boxes[i].text, boxes[i].caption, boxes[i].owner_class});
  }
  return shown;
}

}  // namespace support
