// Setup services through the exports: the running-application check with real windows and
// message boxes, and the install-path bookkeeping with real INI files.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "module/exports.h"
#include "setup/setup.h"
#include "support/poison.h"
#include "support/support.h"

namespace {

using platform::HWND;
using platform::IDCANCEL;
using platform::IDRETRY;
using support::kPoison;
using support::Show;

// The message's texts as code page 1251 bytes, spelled out here apart from the library's.
// "Пожалуйста, завершите работу "
const std::string kPleaseFinish =
    "\xcf\xee\xe6\xe0\xeb\xf3\xe9\xf1\xf2\xe0\x2c\x20\xe7\xe0\xe2\xe5"
    "\xf0\xf8\xe8\xf2\xe5\x20\xf0\xe0\xe1\xee\xf2\xf3\x20";
// "другой копии Karvo(Corvalis) Setup"
const std::string kAnotherSetup = "\xe4\xf0\xf3\xe3\xee\xe9\x20\xea\xee\xef\xe8\xe8\x20"
                                  "Karvo(Corvalis) Setup";

// Builds the text a box is expected to show: the shared prefix, then the program's display name,
// then a period. For example, Asking("Microsoft Excel") is kPleaseFinish + "Microsoft Excel" +
// ".", the same shape as the Word row, which spells its text out.
std::string Asking(const std::string& display_name) { return kPleaseFinish + display_name + "."; }

// How many "FOLVAN_GO_HOME" messages reached `window`.
long GoHomeMessages(HWND window, support::Where where = support::Where::Here()) {
  // Failures inside this helper are reported at the `where` the caller passes. The default Here()
  // is taken at the call site, so a failed check points at the test line.
  const support::CalledFrom trace(where);
  // Registering a name that is already registered returns the same message id, so this yields the
  // id the setup code broadcast. Zero means registration failed.
  const platform::UINT go_home = platform::RegisterWindowMessage("FOLVAN_GO_HOME");
  EXPECT_NE(go_home, 0u);
  // A broadcast counts once per message logged, so a second broadcast from a Retry would make this
  // return 2.
  const std::vector<platform::UINT> received = support::MessagesReceived(window);
  return std::count(received.begin(), received.end(), go_home);
}

class CheckApplicationsTest : public support::MachineTest {};

// Only unlisted classes run here, so no box is shown, the result is 1, and the listener still gets
// exactly one broadcast.
TEST_F(CheckApplicationsTest, NothingListedRunningReturnsOneAfterTheBroadcast) {
  const HWND listener = support::OpenWindow("ArdentixTestListener");
  support::OpenWindow("InstallShield_Win");
  // A class that only contains a listed one is not listed.
  support::OpenWindow("OpusApp2");
  // An empty answer list still marks where ShownMessageBoxes starts counting, so boxes from
  // earlier tests are not reported.
  support::AnswerMessageBoxes({});
  EXPECT_EQ(::CheckApplicationsActive(), 1);
  EXPECT_TRUE(support::ShownMessageBoxes().empty());
  EXPECT_EQ(GoHomeMessages(listener), 1);
}

// Each row opens its windows and answers the single box with Cancel. The box must name the first
// listed program in the setup's own order.
TEST_F(CheckApplicationsTest, FirstListedProgramRunningIsNamedAndCancelGivesUp) {
  struct Row {
    std::vector<std::string> running;
    std::string text;
  } rows[] = {
      {{"FolvanSetup"}, Asking(kAnotherSetup)},
      {{"DAzadiWindow"}, Asking(kAnotherSetup)},
      {{"TFolvanWindow"}, Asking("Karvo(Corvalis)")},
      {{"OpusApp"}, kPleaseFinish + "Microsoft Word."},
      {{"XLMAIN"}, Asking("Microsoft Excel")},
      {{"Microsoft Exchange 4.0 Viewer"}, Asking("Microsoft Exchange")},
      {{"rctrl_renwnd32"}, Asking("Microsoft Outlook")},
      // The table's order decides, not the order the windows were opened in.
      {{"rctrl_renwnd32", "XLMAIN", "OpusApp"}, Asking("Microsoft Word")},
      {{"OpusApp", "TFolvanWindow"}, Asking("Karvo(Corvalis)")},
      {{"TFolvanWindow", "DAzadiWindow", "FolvanSetup"}, Asking(kAnotherSetup)},
  };
  for (const Row& row : rows) {
    // Labels any failure in this row with the last class it opened.
    SCOPED_TRACE(row.running.back());
    std::vector<HWND> windows;
    for (const std::string& window_class : row.running) {
      windows.push_back(support::OpenWindow(window_class));
    }
    // One Cancel answer: the call gives up with 0 after exactly one box.
    support::AnswerMessageBoxes({IDCANCEL});
    EXPECT_EQ(::CheckApplicationsActive(), 0);
    const std::vector<support::ShownBox> boxes = support::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Show(boxes[0].text), Show(row.text));
    EXPECT_EQ(boxes[0].caption, "Setup");
    // No InstallShield_Win window is open in this test, and the box is expected to have no owner
    // class; compare the Retry test, where it does.
    EXPECT_EQ(boxes[0].owner_class, "");
    // Closing this row's windows keeps them from being found in later rows. Otherwise the lone
    // XLMAIN row, run after the OpusApp row, would be told about Word.
    for (HWND window : windows) support::CloseWindow(window);
  }
}

// Retry looks again: the box names whichever listed program still runs, under the installer's
// window, and the broadcast is not repeated.
TEST_F(CheckApplicationsTest, RetryAsksAgainUnderTheInstallerWindowWithoutANewBroadcast) {
  struct Row {
    const char* name;
    std::vector<support::BoxAnswer> answers;
    int result;
    // An answer given with a class closes that window as the box is answered, as the row names
    // describe.
    std::vector<std::string> named;  // the program each box names, in order
  } rows[] = {
      {"Word still running", {IDRETRY, IDRETRY, IDCANCEL}, 0,
       {"Microsoft Word", "Microsoft Word", "Microsoft Word"}},
      {"after Word is closed and Retry chosen, the box names Excel",
       {{IDRETRY, "OpusApp"}, IDCANCEL}, 0, {"Microsoft Word", "Microsoft Excel"}},
      {"after both are closed, Retry lets setup go on",
       {{IDRETRY, "OpusApp"}, {IDRETRY, "XLMAIN"}}, 1, {"Microsoft Word", "Microsoft Excel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh machine for each row, because the windows opened below are not closed and would
    // otherwise carry over into the next row.
    support::FreshMachine();
    const HWND listener = support::OpenWindow("ArdentixTestListener");
    support::OpenWindow("XLMAIN");
    support::OpenWindow("OpusApp");
    support::OpenWindow("InstallShield_Win");
    support::AnswerMessageBoxes(row.answers);
    // Tracing the third row: the first box names Word, and its Retry closes OpusApp. The second
    // box names Excel, and its Retry closes XLMAIN. No listed program is left, so the call returns
    // 1 after two boxes.
    EXPECT_EQ(::CheckApplicationsActive(), row.result);
    const std::vector<support::ShownBox> boxes = support::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), row.named.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(Show(boxes[i].text), Show(Asking(row.named[i]))) << "box " << i;
      EXPECT_EQ(boxes[i].caption, "Setup");
      EXPECT_EQ(boxes[i].owner_class, "InstallShield_Win");
    }
    // Still one broadcast, however many Retry rounds the row had.
    EXPECT_EQ(GoHomeMessages(listener), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Install-path bookkeeping.

class InstallPathTest : public support::MachineTest {
 protected:
  // WindowsDir has no trailing backslash except at a drive root, so one is added here.
  std::string WindowsFile(const char* name) { return support::WindowsDir() + "\\" + name; }

  // Internal015's answer in a poisoned buffer: the bytes up to its NUL, which must be followed by
  // untouched poison.
  std::string ProgramFolder(support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    char folder[setup::kSetupPathSize];
    // Every byte starts as kPoison so that writes past the returned string show up below.
    std::memset(folder, kPoison, sizeof folder);
    EXPECT_EQ(::Internal015(folder), 1);
    const void* end = std::memchr(folder, '\0', sizeof folder);
    if (end == nullptr) {
      ADD_FAILURE() << "no NUL in the folder";
      return {};
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(end) - folder);
    // The check starts past the NUL: the call may write the folder and its terminator but nothing
    // after them.
    for (std::size_t i = length + 1; i < sizeof folder; ++i) {
      EXPECT_EQ(folder[i], kPoison) << "byte " << i << " written";
    }
    return std::string(folder, length);
  }
};

TEST_F(InstallPathTest, ProgramFolderComesFromTheFirstRecordThatExists) {
  // This is 244 characters: "D:\", 240 'f', then a backslash.
  const std::string long_folder = "D:\\" + std::string(240, 'f') + "\\";
  struct Row {
    const char* name;
    std::optional<std::string> folvan;  // nullopt: no such file
    std::optional<std::string> folvanhr;
    std::string folder;
  } rows[] = {
      {"no record", std::nullopt, std::nullopt, "C:\\"},
      {"English-Russian", "[Application]\r\nEnglish-Russian=C:\\Karvo\\bin\\er.exe\r\n"
                          "Russian-English=D:\\Other\\re.exe\r\n",
       std::nullopt, "C:\\Karvo\\bin\\"},
      {"Russian-English when the first is empty",
       "[Application]\r\nEnglish-Russian=\r\nRussian-English=D:\\Other\\re.exe\r\n", std::nullopt,
       "D:\\Other\\"},
      {"the second record when the first is missing", std::nullopt,
       "[Application]\r\nRussian-English=E:\\Hr\\hr.exe\r\n", "E:\\Hr\\"},
      {"the second record is not read when the first exists", "[Application]\r\nOther=1\r\n",
       "[Application]\r\nEnglish-Russian=E:\\Hr\\hr.exe\r\n", "C:\\"},
      {"another section does not count", "[Setup]\r\nEnglish-Russian=C:\\Karvo\\er.exe\r\n",
       std::nullopt, "C:\\"},
      {"no backslash", "[Application]\r\nEnglish-Russian=er.exe\r\n", std::nullopt, "er.exe"},
      {"ending in a backslash", "[Application]\r\nEnglish-Russian=C:\\Karvo\\\r\n", std::nullopt,
       "C:\\Karvo\\"},
      {"a slash is no folder separator", "[Application]\r\nEnglish-Russian=C:/Karvo/er.exe\r\n",
       std::nullopt, "C:/Karvo/er.exe"},
      {"a value of 259 characters and more is read to 259",
       "[Application]\r\nEnglish-Russian=" + long_folder + std::string(30, 'x') + "\\er.exe\r\n",
       std::nullopt, long_folder},
  };
  // The rule the rows check: only the first file that exists is read, and the folder is its value
  // up to and including the last backslash, or "C:\" when there is no value. In the last row the
  // value is 281 characters, and only 259 are read: 244 of long_folder plus 15 'x'. The last
  // backslash is therefore the one ending long_folder.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both files are removed first so a file written by an earlier row cannot decide this one. A
    // false result for a missing file is ignored.
    support::DeleteFile(WindowsFile("folvan.ini"));
    support::DeleteFile(WindowsFile("folvanhr.ini"));
    if (row.folvan) {
      ASSERT_TRUE(support::WriteFile(WindowsFile("folvan.ini"), *row.folvan));
    }
    if (row.folvanhr) {
      ASSERT_TRUE(support::WriteFile(WindowsFile("folvanhr.ini"), *row.folvanhr));
    }
    EXPECT_EQ(ProgramFolder(), row.folder);
  }
}

TEST_F(InstallPathTest, PathIsRecordedInTheFolderAndOtherEntriesStay) {
  // The folder must exist beforehand; the next test shows that a missing one is not created.
  const std::string folder = support::ScratchDir() + "\\Karvo";
  ASSERT_TRUE(support::MakeFolder(folder));
  const std::string record = folder + "\\Folvan32.uni";

  EXPECT_EQ(::Internal012(folder.c_str(), "C:\\Karvo\\Folvan.exe"), 1);
  EXPECT_EQ(support::ReadFile(record), "[Setup]\r\nPath=C:\\Karvo\\Folvan.exe\r\n");

  // The record is rewritten so that it has another section and an extra key. The call that follows
  // must replace only [Setup] Path.
  ASSERT_TRUE(support::WriteFile(record, "[Other]\r\nKeep=1\r\n[Setup]\r\nPath=old\r\nMore=2\r\n"));
  // A folder given with its backslash gets a second one, which names the same file.
  EXPECT_EQ(::Internal012((folder + "\\").c_str(), "D:\\New"), 1);
  EXPECT_EQ(support::ReadFile(record),
            "[Other]\r\nKeep=1\r\n[Setup]\r\nPath=D:\\New\r\nMore=2\r\n");

  // Nothing else is touched, and a null path records nothing rather than delete the entry.
  EXPECT_EQ(::Internal012(folder.c_str(), nullptr), 0);
  EXPECT_EQ(::Internal012(nullptr, "D:\\New"), 0);
  EXPECT_EQ(support::ReadFile(record),
            "[Other]\r\nKeep=1\r\n[Setup]\r\nPath=D:\\New\r\nMore=2\r\n");
}

TEST_F(InstallPathTest, RecordFailsForAMissingFolderOrAPathPastItsBuffer) {
  const std::string missing = support::ScratchDir() + "\\missing";
  // Fails with 0 and leaves the folder uncreated.
  EXPECT_EQ(::Internal012(missing.c_str(), "x"), 0);
  EXPECT_FALSE(support::FolderExists(missing));

  // "\Folvan32.uni" takes 13 of the 259 characters a path may have.
  const std::string base = support::ScratchDir() + "\\";
  // The folder is 246 characters, and with the 13-character file name the path is 259. The next
  // folder is 247 characters, giving 260, which is one too many.
  const std::string fits = base + std::string(246 - base.size(), 'a');
  const std::string too_long = base + std::string(247 - base.size(), 'b');
  ASSERT_TRUE(support::MakeFolder(fits));
  ASSERT_TRUE(support::MakeFolder(too_long));
  EXPECT_EQ(::Internal012(fits.c_str(), "x"), 1);
  EXPECT_TRUE(support::FileExists(fits + "\\Folvan32.uni"));
  EXPECT_EQ(::Internal012(too_long.c_str(), "x"), 0);
  EXPECT_FALSE(support::FileExists(too_long + "\\Folvan32.uni"));
}

// Takes no input and only returns 0.
TEST_F(InstallPathTest, Internal010DoesNothing) { EXPECT_EQ(::Internal010(), 0); }

}  // namespace
