// Test helpers over the real system: desktop and font files. Windows and message boxes are
// driven by the desktop driver ardentix.exe test uses too (cli/desktop_win32.h). Needs an X
// display under Wine.
// The support header comes first: its names would otherwise meet the macros of <windows.h>.
#include "support/support.h"
#include "support/support_internal.h"

#include "cli/desktop_win32.h"

#include <filesystem>
#include <string>
#include <vector>

namespace support {
namespace {

// Debian's fonts-dejavu-core, as Wine sees the host's root.
constexpr char kHostFontFile[] = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";

// The boxes the last helper met, kept once it is stopped.
std::vector<ShownBox>& Shown() {
  static std::vector<ShownBox> shown;
  return shown;
}

::HWND Native(platform::HWND window) { return reinterpret_cast<::HWND>(window); }

}  // namespace

bool PutFontFile(const std::string& windows_path) {
  std::error_code error;
  std::filesystem::copy_file(kHostFontFile, windows_path,
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

platform::HWND OpenWindow(const std::string& class_name) {
  return reinterpret_cast<platform::HWND>(ardentix::desktop::OpenWindow(class_name));
}

void CloseWindow(platform::HWND window) { ardentix::desktop::CloseWindow(Native(window)); }

// A real window cannot be made to hang on request.
platform::HWND OpenHungWindow(const std::string&) { return nullptr; }

std::vector<platform::UINT> MessagesReceived(platform::HWND window) {
  const std::vector<UINT> received = ardentix::desktop::MessagesReceived(Native(window));
  return {received.begin(), received.end()};
}

void AnswerMessageBoxes(const std::vector<BoxAnswer>& answers) {
  Shown().clear();
  std::vector<ardentix::desktop::BoxAnswer> driven;
  for (const BoxAnswer& answer : answers) driven.push_back({answer.button, answer.close_class});
  ardentix::desktop::AnswerBoxes(driven);
}

std::vector<ShownBox> ShownMessageBoxes() {
  // Every box the tests showed has returned by now, so the helper has recorded it.
  for (const ardentix::desktop::ShownBox& box : ardentix::desktop::StopAnswering()) {
    Shown().push_back({box.text, box.caption, box.owner_class});
  }
  return Shown();
}

namespace internal {

void ResetDesktop() {
  ardentix::desktop::StopAnswering();
  Shown().clear();
  ardentix::desktop::CloseAllWindows();
}

}  // namespace internal
}  // namespace support
