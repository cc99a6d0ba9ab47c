// Test helpers with one implementation per build: the model machine natively, the real system
// under Wine. Tests set up state through these and then call the seam and the exports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace support {

// True over the model machine (tests that only it can run skip elsewhere, saying why).
bool IsEmulated();

// A folder of the machine that belongs to the tests, emptied by FreshMachine.
std::string ScratchDir();

// Natively: a new model machine with its default folders. Under Wine: empties the scratch folder
// and removes the tests' registry keys; the system's own state stays.
void FreshMachine();

bool WriteFile(const std::string& windows_path, std::string_view bytes);
std::optional<std::string> ReadFile(const std::string& windows_path);
bool MakeFolder(const std::string& windows_path);

bool FileExists(const std::string& windows_path);
// The name of the entry at `windows_path` as the folder holds it (its case as written), or
// nullopt when there is none; FileExists, like Windows, ignores case.
std::optional<std::string> EntryName(const std::string& windows_path);
bool FolderExists(const std::string& windows_path);
bool DeleteFile(const std::string& windows_path);
// A file that cannot be deleted (read-only), or that cannot be opened, copied or deleted because
// another process holds it open without sharing. Undone by FreshMachine.
bool MakeReadOnly(const std::string& windows_path);
bool LockFile(const std::string& windows_path);
void UnlockFile(const std::string& windows_path);

// The folders the machine answers with (no trailing backslash).
std::string WindowsDir();
std::string SystemDir();
std::string FontsDir();  // the Windows folder's FONTS

// A real TrueType font file at `windows_path`.
bool PutFontFile(const std::string& windows_path);

// Desktop. A top-level window of `class_name`, open until CloseWindow or FreshMachine; under Wine a
// real (hidden) window whose own thread pumps its messages.
platform::HWND OpenWindow(const std::string& class_name);
void CloseWindow(platform::HWND window);
// A window that answers no message (its thread is stuck); only the model machine can hold one.
platform::HWND OpenHungWindow(const std::string& class_name);
// Messages that reached `window` (numbers), waiting a moment for posted ones to arrive.
std::vector<platform::UINT> MessagesReceived(platform::HWND window);

// Message boxes: the next boxes shown are answered with these buttons, in order (IDRETRY,
// IDCANCEL). Under Wine a helper thread finds each real box, records it and presses the button.
// An answer may first close the test window of a class (the user quits that program while the
// box is up): it is gone by the time the box returns.
struct BoxAnswer {
  BoxAnswer(int button) : button(button) {}  // NOLINT: a plain button converts
  BoxAnswer(int button, std::string close_class) : button(button), close_class(close_class) {}
  int button;
  std::string close_class;
};
void AnswerMessageBoxes(const std::vector<BoxAnswer>& answers);
struct ShownBox {
  std::string text;         // the bytes of the text
  std::string caption;
  std::string owner_class;  // empty when it has no owner
};
// The boxes shown since AnswerMessageBoxes (waits for the helper thread under Wine).
std::vector<ShownBox> ShownMessageBoxes();

// Registry handles still open that the tests did not open themselves (always 0 under Wine,
// where they cannot be counted).
int OpenKeyHandles();

}  // namespace support

#define SKIP_UNLESS_EMULATED()                                                    \
  do {                                                                            \
    if (!support::IsEmulated()) GTEST_SKIP() << "needs the model machine";        \
  } while (0)

#include <gtest/gtest.h>

namespace support {

// A fresh machine for each test, and no registry handle left open after it.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshMachine(); }
  void TearDown() override { EXPECT_EQ(OpenKeyHandles(), 0) << "a registry key was left open"; }
};

}  // namespace support
