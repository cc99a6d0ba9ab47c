// Test helpers with one implementation per build: the model machine natively, the real system
// under Wine. Tests set up state through these and then call the seam and the exports.
#pragma once

#include <cstdio>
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
// The path of the shell folder `csidl` (a CSIDL number), read with the test's own calls: under
// Wine from the shell itself, natively from the machine's configuration. Empty when there is none.
std::string SpecialFolderPath(int csidl);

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

#include <gtest/gtest.h>

// Emulation-only tests, marked one way, and always saying why in the win32 build:
// - EMULATION_ONLY("why") first in a test that compiles in both builds skips it under Wine;
// - a block of tests that use the model's own interface sits in `#ifndef _WIN32`, with
//   EMULATION_ONLY_BLOCK(Name, "why") in its `#else`, so the win32 build reports what it lacks.
#define EMULATION_ONLY(reason)                                                        \
  do {                                                                                \
    if (!support::IsEmulated()) GTEST_SKIP() << "emulation only: " << (reason);       \
  } while (0)
#define EMULATION_ONLY_BLOCK(name, reason)                                            \
  TEST(EmulationOnly, name) { GTEST_SKIP() << "emulation only: " << (reason); }

// A check where Wine is known to differ from Windows (the model follows Windows): natively the
// condition must hold; under Wine it must not, and the test fails once it does, so that the mark
// goes as soon as Wine agrees.
#define EXPECT_UNLESS_WINE_DIVERGES(condition, reason)                                \
  do {                                                                                \
    const bool holds_ = static_cast<bool>(condition);                                 \
    if (support::IsEmulated()) {                                                      \
      EXPECT_TRUE(holds_) << #condition;                                              \
    } else if (holds_) {                                                              \
      ADD_FAILURE() << "Wine now agrees with Windows (" << (reason)                   \
                    << "): drop the mark on " << #condition;                          \
    } else {                                                                          \
      std::printf("[ wine diverges ] %s:%d %s\n", __FILE__, __LINE__, (reason));      \
    }                                                                                 \
  } while (0)

namespace support {

// Where a shared check was called from. A check takes `support::Where where =
// support::Where::Here()` as its last parameter and holds a CalledFrom first, so that every
// failure inside names the caller's line. (The sanitizer build's compiler lacks
// std::source_location; the builtins it rests on are there in every build.)
struct Where {
  static Where Here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
  }
  const char* file;
  int line;
};
class CalledFrom {
 public:
  explicit CalledFrom(const Where& where) : trace_(where.file, where.line, "called from here") {}

 private:
  ::testing::ScopedTrace trace_;
};

// A fresh machine for each test, and no registry handle left open after it.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshMachine(); }
  void TearDown() override { EXPECT_EQ(OpenKeyHandles(), 0) << "a registry key was left open"; }
};

}  // namespace support
