// Windows, messages, message boxes and font resources through the platform seam. The same cases
// run over the model machine and, under Wine with an X display, over the real desktop.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/support.h"
#include "winrules/fontres.h"

#ifndef _WIN32
#include <functional>

#include "platform/emulated/machine.h"
#endif

namespace {

using platform::HWND;
using platform::HWND_BROADCAST;
using platform::UINT;

// Test windows are titled with their class name.
constexpr char kClass[] = "ArdentixProbeWnd";
// Class of the window that owns a message box. It differs from kClass, so the recorded owner shows
// which window it was.
constexpr char kOwnerClass[] = "ArdentixOwnerWnd";
// The style given to every box here, so the handler case can check that it is passed on unchanged.
constexpr UINT kBoxStyle = platform::MB_RETRYCANCEL | platform::MB_ICONERROR;
// Bound, in milliseconds, for each sent message. A window that does not answer in time is passed
// over rather than waited on.
constexpr UINT kSendTimeoutMs = 5000;

// "Пожалуйста, завершите работу Microsoft Word." and "Установка" in code page 1251.
constexpr char kCyrillicText[] =
    "\xCF\xEE\xE6\xE0\xEB\xF3\xE9\xF1\xF2\xE0, \xE7\xE0\xE2\xE5\xF0\xF8\xE8\xF2\xE5 "
    "\xF0\xE0\xE1\xEE\xF2\xF3 Microsoft Word.";
// Used with kCyrillicText to show that bytes above 0x7F reach the box unchanged, in the caption as
// in the text.
constexpr char kCyrillicCaption[] = "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0";

// True when the message number occurs anywhere in the list; order and repeats are ignored.
bool Contains(const std::vector<UINT>& messages, UINT message) {
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// CalledFrom ties failures to the caller's location given by where. Failure to open is only
// recorded with EXPECT, so each caller follows with its own ASSERT on the handle.
HWND OpenTestWindow(const std::string& class_name, support::Where where = support::Where::Here()) {
  const support::CalledFrom trace(where);
  const HWND window = support::OpenWindow(class_name);
  EXPECT_NE(window, nullptr) << "no window of " << class_name << " (no X display?)";
  return window;
}

// Font files the tests put in the Fonts folder would stay there on a real machine: they are
// removed before and after each test.
class SeamDesktopTest : public support::MachineTest {
 protected:
  // The base SetUp runs first, so the machine exists before leftover font files are removed from
  // it.
  void SetUp() override {
    support::MachineTest::SetUp();
    RemoveFontFiles();
  }
  // Files are removed before the base TearDown, while the machine holding them is still there.
  void TearDown() override {
    RemoveFontFiles();
    support::MachineTest::TearDown();
  }
  // Each file is unloaded before it is deleted, the .FOT resource before the font file it names.
  // Results are ignored because either file may not exist.
  void RemoveFontFiles() {
    for (const std::string& file : {fot_, font_}) {
      platform::RemoveFontResource(file.c_str());
      support::DeleteFile(file);
    }
  }

  const std::string font_ = support::FontsDir() + "\\ArdentixTest.ttf";
  const std::string fot_ = support::FontsDir() + "\\ArdentixTest.FOT";
};

TEST_F(SeamDesktopTest, FindWindowMatchesTheClassWithoutCaseAndTheWholeTitle) {
  // Before any window is opened, the class is not found.
  EXPECT_EQ(platform::FindWindow(kClass, nullptr), nullptr);
  const HWND window = OpenTestWindow(kClass);
  ASSERT_NE(window, nullptr);

  // Classes match in any case and titles match whole in any case; a null class or title matches
  // any.
  const struct {
    const char* class_name;
    const char* title;
    bool found;
  } rows[] = {
      {"ArdentixProbeWnd", nullptr, true},
      {"ARDENTIXPROBEWND", nullptr, true},
      {"ardentixprobewnd", "ARDENTIXprobewnd", true},  // titles match without regard to case
      {nullptr, "ArdentixProbeWnd", true},
      {"ArdentixProbeWnd", "ArdentixProbe", false},  // a prefix of the title is not it
      {"ArdentixProbeWnd", "", false},               // nor is the empty title
      {"ArdentixProbe", nullptr, false},             // nor a prefix of the class
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.class_name ? row.class_name : "(null)") + " / " +
                 (row.title ? row.title : "(null)"));
    EXPECT_EQ(platform::FindWindow(row.class_name, row.title), row.found ? window : nullptr);
  }

  support::CloseWindow(window);
  // Once closed, the window is no longer found.
  EXPECT_EQ(platform::FindWindow(kClass, nullptr), nullptr);
}

// Registered numbers lie in 0xC000 to 0xFFFF. Names that differ only in case share a number,
// different names get different numbers, and the empty name gets 0.
TEST_F(SeamDesktopTest, RegisteredMessageNumbersIgnoreCase) {
  const UINT message = platform::RegisterWindowMessage("ARDENTIX_TEST_MESSAGE");
  EXPECT_GE(message, 0xC000u);
  EXPECT_LE(message, 0xFFFFu);
  EXPECT_EQ(platform::RegisterWindowMessage("ardentix_Test_Message"), message);
  const UINT other = platform::RegisterWindowMessage("ARDENTIX_OTHER_MESSAGE");
  EXPECT_GE(other, 0xC000u);
  EXPECT_NE(other, message);
  EXPECT_EQ(platform::RegisterWindowMessage(""), 0u);
}

TEST_F(SeamDesktopTest, PostedMessagesReachTheWindowAndAClosedWindowRefusesThem) {
  const UINT broadcast = platform::RegisterWindowMessage("ARDENTIX_TEST_BROADCAST");
  const UINT direct = platform::RegisterWindowMessage("ARDENTIX_TEST_DIRECT");
  const HWND window = OpenTestWindow(kClass);
  ASSERT_NE(window, nullptr);

  // A broadcast post returns exactly 1, and a direct post any nonzero value.
  EXPECT_EQ(platform::PostMessage(HWND_BROADCAST, broadcast, 0, 0), 1);
  EXPECT_NE(platform::PostMessage(window, direct, 0, 0), 0);
  // Posted messages, whether broadcast or direct, are read back from what the window received.
  const std::vector<UINT> received = support::MessagesReceived(window);
  EXPECT_TRUE(Contains(received, broadcast));
  EXPECT_TRUE(Contains(received, direct));

  support::CloseWindow(window);
  // After closing, a direct post to the stale handle returns 0.
  EXPECT_EQ(platform::PostMessage(window, direct, 0, 0), 0);
  // With no window of ours left, a broadcast still succeeds.
  EXPECT_EQ(platform::PostMessage(HWND_BROADCAST, broadcast, 0, 0), 1);
}

TEST_F(SeamDesktopTest, SentBroadcastsReturnOnceTheWindowsHaveHandledThem) {
  const UINT message = platform::RegisterWindowMessage("ARDENTIX_TEST_SENT");
  const HWND window = OpenTestWindow(kClass);
  ASSERT_NE(window, nullptr);

  platform::DWORD_PTR result = 0;
  // A system message and a registered one are both sent to every window; any nonzero return means
  // success.
  EXPECT_NE(platform::SendMessageTimeout(HWND_BROADCAST, platform::WM_FONTCHANGE, 0, 0,
                                         platform::SMTO_ABORTIFHUNG, kSendTimeoutMs, &result),
            0);
  EXPECT_NE(platform::SendMessageTimeout(HWND_BROADCAST, message, 0, 0, platform::SMTO_ABORTIFHUNG,
                                         kSendTimeoutMs, &result),
            0);
  // Sent, not posted: handled before the call returned.
  EXPECT_TRUE(Contains(support::MessagesReceived(window), message));
}

TEST_F(SeamDesktopTest, HungWindowIsPassedOverBySentMessages_EmulatedOnly) {
  // Only the model can be asked for a window that never answers; the case is skipped elsewhere
  // with this reason.
  EMULATION_ONLY("a real window cannot be made to hang on request");
  const UINT message = platform::RegisterWindowMessage("ARDENTIX_TEST_HUNG");
  const HWND answering = support::OpenWindow(kClass);
  const HWND hung = support::OpenHungWindow("ArdentixHungWnd");
  ASSERT_NE(hung, nullptr);

  // With SMTO_ABORTIFHUNG at once; without it after the timeout. Both return.
  for (UINT flags : {platform::SMTO_ABORTIFHUNG, 0u}) {
    SCOPED_TRACE(flags);
    EXPECT_NE(platform::SendMessageTimeout(HWND_BROADCAST, message, 0, 0, flags, kSendTimeoutMs,
                                           nullptr),
              0);
  }
  // The answering window got one copy per pass; the hung one got none, whether or not the flag was
  // given.
  EXPECT_EQ(support::MessagesReceived(answering), (std::vector<UINT>{message, message}));
  EXPECT_TRUE(support::MessagesReceived(hung).empty());
  // Sent to the hung window alone, the call fails.
  EXPECT_EQ(platform::SendMessageTimeout(hung, message, 0, 0, platform::SMTO_ABORTIFHUNG,
                                         kSendTimeoutMs, nullptr),
            0);
  // A posted message is queued for it all the same.
  EXPECT_EQ(platform::PostMessage(hung, message, 0, 0), 1);
}

TEST_F(SeamDesktopTest, MessageBoxReturnsTheButtonPressedAndShowsTheTextsAsGiven) {
  const HWND owner = OpenTestWindow(kOwnerClass);
  ASSERT_NE(owner, nullptr);
  // Queues the buttons to press, taken in order by the boxes that follow.
  support::AnswerMessageBoxes({platform::IDRETRY, platform::IDCANCEL});

  EXPECT_EQ(platform::MessageBox(owner, kCyrillicText, "Setup", kBoxStyle), platform::IDRETRY);
  EXPECT_EQ(platform::MessageBox(nullptr, "Second", kCyrillicCaption, kBoxStyle),
            platform::IDCANCEL);

  const std::vector<support::ShownBox> shown = support::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, kCyrillicText);
  EXPECT_EQ(shown[0].caption, "Setup");
  EXPECT_EQ(shown[0].owner_class, kOwnerClass);
  EXPECT_EQ(shown[1].text, "Second");
  EXPECT_EQ(shown[1].caption, kCyrillicCaption);
  // The owner is recorded by its class, and an empty class stands for a box without an owner.
  EXPECT_EQ(shown[1].owner_class, "");
}

// Loads succeed for the Fonts folder font, its bare name in another case, and a font elsewhere
// given by full path. They fail for a bare name of a file outside the Fonts folder, missing files,
// a text file with a font's extension, and the empty string.
TEST_F(SeamDesktopTest, AddFontResourceLoadsOnlyFontFiles) {
  ASSERT_TRUE(support::PutFontFile(font_));
  const std::string scratch_font = support::ScratchDir() + "\\Scratch.ttf";
  ASSERT_TRUE(support::PutFontFile(scratch_font));
  const std::string text_file = support::ScratchDir() + "\\notes.ttf";
  ASSERT_TRUE(support::WriteFile(text_file, "[fonts]\r\nnot=a font\r\n"));

  const struct {
    std::string path;
    int added;
  } rows[] = {
      {font_, 1},
      {"ardentixtest.TTF", 1},  // a bare name is looked for in the Fonts folder
      {scratch_font, 1},
      {"Scratch.ttf", 0},  // not in the Fonts folder
      {support::FontsDir() + "\\Missing.ttf", 0},
      {support::ScratchDir() + "\\no folder\\Missing.ttf", 0},
      {text_file, 0},
      {"", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(platform::AddFontResource(row.path.c_str()), row.added);
  }

  // Loads are counted: the scratch font, loaded twice, goes after two removals.
  EXPECT_EQ(platform::AddFontResource(scratch_font.c_str()), 1);
  const bool first_removal = platform::RemoveFontResource(scratch_font.c_str()) != 0;
  const bool second_removal = platform::RemoveFontResource(scratch_font.c_str()) != 0;
  EXPECT_UNLESS_WINE_DIVERGES(first_removal && second_removal,
                              "Wine keeps one copy of a face it already has (the host's DejaVu "
                              "Sans), so it finds nothing to remove");
  // A third removal finds nothing loaded and returns 0, as does removing the text file, which
  // never loaded.
  EXPECT_EQ(platform::RemoveFontResource(scratch_font.c_str()), 0);
  EXPECT_EQ(platform::RemoveFontResource(text_file.c_str()), 0);
  // Result ignored: the table loaded this font by full path and by bare name, and TearDown unloads
  // it again.
  platform::RemoveFontResource(font_.c_str());
}

TEST_F(SeamDesktopTest, ScalableFontResourceIsWrittenOnceAndLoadsItsFontFile) {
  ASSERT_TRUE(support::PutFontFile(font_));
  const std::string fonts_folder = support::FontsDir() + "\\";
  // Makes a resource naming the Fonts folder font by its bare name, with the Fonts folder as the
  // current folder.
  ASSERT_EQ(platform::CreateScalableFontResource(0, fot_.c_str(), "ArdentixTest.ttf",
                                                 fonts_folder.c_str()),
            1);
  const std::optional<std::string> bytes = support::ReadFile(fot_);
  ASSERT_TRUE(bytes.has_value());
  // The resource starts with MZ and holds its fixed TrueType notice. Parse recovers the font file
  // name as given and the hidden mark.
  EXPECT_EQ(bytes->substr(0, 2), "MZ");
  EXPECT_NE(bytes->find("This is a TrueType resource file"), std::string::npos);
  const std::optional<winrules::fontres::FontResource> made = winrules::fontres::Parse(*bytes);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->font_file, "ArdentixTest.ttf");
  EXPECT_FALSE(made->hidden);

  // It is never written over.
  EXPECT_EQ(platform::CreateScalableFontResource(0, fot_.c_str(), "ArdentixTest.ttf",
                                                 fonts_folder.c_str()),
            0);
  // The refused second call left the bytes exactly as they were.
  EXPECT_EQ(support::ReadFile(fot_), bytes);
  // The resource loads: the bare name it stores is found in the Fonts folder.
  EXPECT_EQ(platform::AddFontResource(fot_.c_str()), 1);

  // The font file is the current folder and the name together, or the name alone without a
  // current folder. A bare name stored is looked for in the Fonts folder when loaded.
  const std::string scratch = support::ScratchDir() + "\\";
  ASSERT_TRUE(support::PutFontFile(scratch + "Scratch.ttf"));
  ASSERT_TRUE(support::WriteFile(scratch + "notes.ttf", "not a font"));
  const std::string scratch_font = scratch + "Scratch.ttf";
  const struct {
    const char* resource;
    const char* font_file;
    const char* current_path;
    int made;
    int loads;
  } rows[] = {
      {"Full.FOT", scratch_font.c_str(), nullptr, 1, 1},
      {"Empty.FOT", scratch_font.c_str(), "", 1, 1},
      {"Bare.FOT", "Scratch.ttf", scratch.c_str(), 1, 0},
      {"Missing.FOT", "Missing.ttf", scratch.c_str(), 0, 0},
      {"Text.FOT", "notes.ttf", scratch.c_str(), 0, 0},
  };
  // Each resource is made in the scratch folder. It exists exactly when the call returned 1, and
  // it loads only where its stored font file can be found.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.resource);
    const std::string resource = scratch + row.resource;
    EXPECT_EQ(platform::CreateScalableFontResource(0, resource.c_str(), row.font_file,
                                                   row.current_path),
              row.made);
    EXPECT_EQ(support::ReadFile(resource).has_value(), row.made == 1);
    EXPECT_EQ(platform::AddFontResource(resource.c_str()), row.loads);
    // Result ignored: the rows that never loaded have nothing to remove.
    platform::RemoveFontResource(resource.c_str());
  }
}

// The first argument marks the resource hidden: its font then serves only the process that loads
// it, and no other program sees it.
TEST_F(SeamDesktopTest, ScalableFontResourceKeepsTheHiddenMarkItIsGiven) {
  ASSERT_TRUE(support::PutFontFile(font_));
  const std::string fonts_folder = support::FontsDir() + "\\";
  for (const platform::DWORD hidden : {platform::DWORD{0}, platform::DWORD{1}}) {
    SCOPED_TRACE(hidden);
    // Deleted first, because an existing resource is never written over; otherwise the second pass
    // would keep the first pass's mark.
    support::DeleteFile(fot_);
    ASSERT_EQ(platform::CreateScalableFontResource(hidden, fot_.c_str(), "ArdentixTest.ttf",
                                                   fonts_folder.c_str()),
              1);
    const std::optional<std::string> bytes = support::ReadFile(fot_);
    ASSERT_TRUE(bytes.has_value());
    const std::optional<winrules::fontres::FontResource> made = winrules::fontres::Parse(*bytes);
    ASSERT_TRUE(made.has_value());
    // Parse reports the mark as a bool, so any nonzero first argument should read back as true.
    EXPECT_EQ(made->hidden, hidden != 0);
    EXPECT_EQ(made->font_file, "ArdentixTest.ttf");
#ifndef _WIN32
    // The model keeps the mark with the font it loads.
    ASSERT_EQ(platform::AddFontResource(fot_.c_str()), 1);
    const std::vector<emu::LoadedFont> loaded = emu::LoadedFonts();
    // Exactly one loaded font, since SetUp removed earlier test fonts and each pass removes its
    // own.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].hidden, hidden != 0);
#endif
    platform::RemoveFontResource(fot_.c_str());
  }
  support::DeleteFile(fot_);
}

#ifndef _WIN32

// What the desktop holds, in words, to tell whether a call changed it.
std::string DesktopSummary(const std::string& resource_file) {
  std::string summary;
  for (const emu::Window& window : emu::Windows()) summary += "window " + window.class_name + "\n";
  summary += "messages " + std::to_string(emu::MessageLog().size()) + "\n";
  summary += "boxes " + std::to_string(emu::MessageBoxesShown().size()) + "\n";
  for (const emu::LoadedFont& font : emu::LoadedFonts()) {
    summary += "font " + font.path + " " + std::to_string(font.count) + "\n";
  }
  if (support::ReadFile(resource_file)) summary += "resource file\n";
  return summary;
}

// Each operation, failed once by a fault: it reports failure and nothing changes; the next call
// does its work.
TEST_F(SeamDesktopTest, FaultsFailWithoutTouchingAnything_EmulatedOnly) {
  const std::string fonts_folder = support::FontsDir() + "\\";
  const struct {
    const char* operation;
    // Each lambda makes one call; those with [&] read font_ and fot_ from the fixture.
    std::function<bool()> call;  // true when it succeeded
  } rows[] = {
      {"FindWindow", [] { return platform::FindWindow(kClass, nullptr) != nullptr; }},
      {"RegisterWindowMessage",
       [] { return platform::RegisterWindowMessage("ARDENTIX_TEST_FAULT") != 0; }},
      {"PostMessage",
       [] { return platform::PostMessage(HWND_BROADCAST, platform::WM_FONTCHANGE, 0, 0) != 0; }},
      {"SendMessageTimeout",
       [] {
         return platform::SendMessageTimeout(HWND_BROADCAST, platform::WM_FONTCHANGE, 0, 0,
                                             platform::SMTO_ABORTIFHUNG, kSendTimeoutMs,
                                             nullptr) != 0;
       }},
      // A failed box leaves its queued answer for the next one.
      {"MessageBox",
       [] { return platform::MessageBox(nullptr, "text", "caption", kBoxStyle) == platform::IDRETRY; }},
      {"AddFontResource", [&] { return platform::AddFontResource(font_.c_str()) == 1; }},
      {"RemoveFontResource", [&] { return platform::RemoveFontResource(font_.c_str()) != 0; }},
      {"CreateScalableFontResource",
       [&] {
         return platform::CreateScalableFontResource(0, fot_.c_str(), "ArdentixTest.ttf",
                                                     fonts_folder.c_str()) != 0;
       }},
  };
  // Each row starts from a fresh machine set up so that every operation could succeed: a loaded
  // font, a window of kClass and one queued box answer. FailCall makes the next single call of
  // that operation fail with ERROR_ACCESS_DENIED. The test then checks that the summary is
  // unchanged, that the failed call was counted, and that a second call succeeds.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    support::FreshMachine();
    ASSERT_TRUE(support::PutFontFile(font_));
    ASSERT_EQ(platform::AddFontResource(font_.c_str()), 1);
    ASSERT_NE(support::OpenWindow(kClass), nullptr);
    emu::QueueMessageBoxAnswer(platform::IDRETRY);
    // Taken after the setup and before the fault, so only the failing call itself could change it.
    const std::string before = DesktopSummary(fot_);
    const int calls = emu::CallCount(row.operation);
    emu::FailCall(row.operation, 1, platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(row.call());
    EXPECT_EQ(DesktopSummary(fot_), before);
    EXPECT_EQ(emu::CallCount(row.operation), calls + 1);
    // The retry finds what the failed call left: the font still loaded to remove, no resource file
    // yet, and the queued answer still waiting.
    EXPECT_TRUE(row.call());
  }
}

// One post and one send to all windows. Each is logged once with its target, parameters,
// registered name (empty for a system message), and which windows it reached or skipped.
TEST_F(SeamDesktopTest, MessageLogShowsWhoGotEachMessage_EmulatedOnly) {
  const UINT message = platform::RegisterWindowMessage("ARDENTIX_TEST_LOG");
  support::OpenWindow(kClass);
  support::OpenHungWindow("ArdentixHungWnd");
  ASSERT_EQ(platform::PostMessage(HWND_BROADCAST, message, 1, 2), 1);
  ASSERT_NE(platform::SendMessageTimeout(HWND_BROADCAST, platform::WM_FONTCHANGE, 0, 0,
                                         platform::SMTO_ABORTIFHUNG, kSendTimeoutMs, nullptr),
            0);

  const std::vector<emu::Message> log = emu::MessageLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].sent);
  EXPECT_EQ(log[0].target, HWND_BROADCAST);
  EXPECT_EQ(log[0].message, message);
  EXPECT_EQ(log[0].registered_name, "ARDENTIX_TEST_LOG");
  EXPECT_EQ(log[0].wparam, 1u);
  EXPECT_EQ(log[0].lparam, 2);
  // Posting does not wait: the hung window's queue takes the message too.
  EXPECT_EQ(log[0].reached, (std::vector<std::string>{kClass, "ArdentixHungWnd"}));
  EXPECT_TRUE(log[0].skipped.empty());
  // Sending passes over the hung window and lists it as skipped.
  EXPECT_TRUE(log[1].sent);
  EXPECT_EQ(log[1].message, platform::WM_FONTCHANGE);
  EXPECT_EQ(log[1].registered_name, "");
  EXPECT_EQ(log[1].reached, std::vector<std::string>{kClass});
  EXPECT_EQ(log[1].skipped, std::vector<std::string>{"ArdentixHungWnd"});
}

TEST_F(SeamDesktopTest, MessageBoxTakesQueuedAnswersThenAsksTheHandler_EmulatedOnly) {
  // Nobody to answer: the box cannot be shown.
  EXPECT_EQ(platform::MessageBox(nullptr, "text", "caption", kBoxStyle), 0);
  EXPECT_TRUE(emu::MessageBoxesShown().empty());

  const HWND owner = support::OpenWindow(kOwnerClass);
  std::vector<emu::MessageBoxShown> asked;
  emu::SetMessageBoxHandler([&](const emu::MessageBoxShown& box) {
    asked.push_back(box);
    return platform::IDRETRY;
  });
  // Clears the handler on every exit, early ASSERT returns included, so the lambda that refers to
  // the local asked is never called after asked is gone.
  struct DropHandler {
    ~DropHandler() { emu::SetMessageBoxHandler(nullptr); }
  } drop_handler;

  emu::QueueMessageBoxAnswer(platform::IDCANCEL);
  // A queued answer is used before the handler, and the handler is not asked.
  EXPECT_EQ(platform::MessageBox(owner, "first", "caption", kBoxStyle), platform::IDCANCEL);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(platform::MessageBox(owner, "second", nullptr, kBoxStyle), platform::IDRETRY);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].owner_class, kOwnerClass);
  EXPECT_EQ(asked[0].text, "second");
  EXPECT_EQ(asked[0].caption, "Error");  // the caption Windows gives a box without one
  EXPECT_EQ(asked[0].style, kBoxStyle);

  // An owner that is no window: the box cannot be shown, and the handler is not asked.
  support::CloseWindow(owner);
  // A closed owner fails the box before any answer is sought.
  EXPECT_EQ(platform::MessageBox(owner, "third", "caption", kBoxStyle), 0);
  EXPECT_EQ(asked.size(), 1u);

  // Only the two boxes actually shown are recorded, each with the answer it got.
  const std::vector<emu::MessageBoxShown> shown = emu::MessageBoxesShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[0].answer, platform::IDCANCEL);
  EXPECT_EQ(shown[1].text, "second");
  EXPECT_EQ(shown[1].answer, platform::IDRETRY);
}

// The bare name and a different spelling of the path resolve to the same file, so the model keeps
// one entry with a count of 2. Each removal lowers the count, and the entry goes at 0. The
// lower-case path relies on the model's default Fonts folder.
TEST_F(SeamDesktopTest, LoadedFontsCountLoadsOfOneFileWhateverItsSpelling_EmulatedOnly) {
  ASSERT_TRUE(support::PutFontFile(font_));
  ASSERT_EQ(platform::AddFontResource(font_.c_str()), 1);
  ASSERT_EQ(platform::AddFontResource("ARDENTIXTEST.TTF"), 1);
  std::vector<emu::LoadedFont> fonts = emu::LoadedFonts();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].path, font_);
  EXPECT_EQ(fonts[0].count, 2);
  EXPECT_EQ(platform::RemoveFontResource("c:\\windows\\fonts\\ardentixtest.ttf"), 1);
  EXPECT_EQ(emu::LoadedFonts()[0].count, 1);
  EXPECT_EQ(platform::RemoveFontResource(font_.c_str()), 1);
  EXPECT_TRUE(emu::LoadedFonts().empty());
}

// Save and Open round-trip the windows in their order: a class with spaces, a title holding a tab,
// a percent sign and CR LF, the hung mark, and a handle that FindWindow still finds. The posted
// message is not kept.
TEST_F(SeamDesktopTest, OpenWindowsAreSavedWithTheMachine_EmulatedOnly) {
  emu::OpenWindow("Microsoft Exchange 4.0 Viewer", "Inbox\t100%\r\nof it");
  emu::SetWindowHung(emu::OpenWindow("XLMAIN"), true);
  ASSERT_EQ(platform::PostMessage(HWND_BROADCAST, platform::WM_FONTCHANGE, 0, 0), 1);
  std::string error;
  ASSERT_TRUE(emu::Save(&error)) << error;
  const std::string root = emu::HostRoot();
  ASSERT_TRUE(emu::Open(root, &error)) << error;

  const std::vector<emu::Window> windows = emu::Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].class_name, "Microsoft Exchange 4.0 Viewer");
  EXPECT_EQ(windows[0].title, "Inbox\t100%\r\nof it");
  EXPECT_FALSE(windows[0].hung);
  EXPECT_EQ(windows[1].class_name, "XLMAIN");
  EXPECT_EQ(windows[1].title, "");
  EXPECT_TRUE(windows[1].hung);
  EXPECT_EQ(platform::FindWindow("xlmain", nullptr), windows[1].handle);
  // Messages belong to the process that sent them.
  EXPECT_TRUE(emu::MessageLog().empty());
}

#else
// In a Windows build these model-only cases are replaced by EMULATION_ONLY_BLOCK with the reason
// they cannot run there.
EMULATION_ONLY_BLOCK(DesktopFaultsAndRecords,
                     "desktop faults, the message log, queued box answers, font load counts "
                     "and saved windows are the model's own")
#endif

}  // namespace
