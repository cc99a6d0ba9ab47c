// The install log through the exports, in both builds: off unless ARDENTIX_LOG names a file; the
// lines of a good run and of each kind of failure; a log that cannot be written changes nothing.
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

#include "common/install_log.h"
#include "module/exports.h"
#ifndef _WIN32
#include "platform/emulated/machine.h"
#endif
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

using platform::HKEY_CURRENT_USER;
using support::Dword;
using support::ReadValue;
using support::Sz;

// The key, below HKEY_CURRENT_USER, that the scripts' section names and the later value checks
// share; a script's section is this path with the root key name before it.
constexpr char kTestKey[] = "Software\\ArdentixTests\\Log";

// Splits the log on CR LF, the line ending every log line must have. A last piece without CR LF is
// kept with a marker, so the stamp regex rejects it and the test reports it instead of losing it:
// "a\r\nb" gives "a" and "b <no CR LF at the end>". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + " <no CR LF at the end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // Step past both bytes of the CR LF to the next line's first character.
    start = end + 2;
  }
  return lines;
}

// Whether `event` is `pattern`, where each "..." in the pattern stands for any text.
bool Matches(const std::string& event, const std::string& pattern) {
  // The pattern is cut at each "..." into pieces: "call ...x=...;" gives "call ", "x=" and ";".
  // The first piece must start the event, the middle ones follow in order, and the last must end
  // it.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t dots; (dots = pattern.find("...", start)) != std::string::npos; start = dots + 3) {
    pieces.push_back(pattern.substr(start, dots - start));
  }
  pieces.push_back(pattern.substr(start));
  // With no "..." the pattern is plain text and must equal the whole event.
  if (pieces.size() == 1) return event == pattern;
  if (event.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
  std::size_t at = pieces.front().size();
  // Each middle piece is searched from just past the previous match, taking the earliest hit,
  // which leaves the most room for the pieces after it.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    at = event.find(pieces[i], at);
    if (at == std::string::npos) return false;
    at += pieces[i].size();
  }
  const std::string& last = pieces.back();
  // The size check stops the final piece from reusing text already matched: "ab...b" against "ab"
  // gives the pieces "ab" and "b" with at = 2, and 2 < 2 + 1, so it fails although "ab" ends in
  // "b".
  return event.size() >= at + last.size() &&
         event.compare(event.size() - last.size(), last.size(), last) == 0;
}

// The log's escapes: a path's backslashes doubled, a quote escaped.
std::string Escaped(const std::string& text) {
  // For example C:\A"B becomes C:\\A\"B, the form in which real paths such as the script's or $0's
  // appear in expected events.
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Each test starts and ends with the log variable cleared, so a log turned on by one test never
// reaches the next; LogTo turns it on for one test only.
class InstallLogTest : public support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::SetEnvironmentVariable(installlog::kVariable, nullptr);
  }
  void TearDown() override {
    platform::SetEnvironmentVariable(installlog::kVariable, nullptr);
    MachineTest::TearDown();
  }

  void LogTo(const std::string& path) {
    // An assertion failure here returns from this helper only; the calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(platform::SetEnvironmentVariable(installlog::kVariable, path.c_str()));
  }

  std::string Script(const std::string& text) {
    // Every call writes the same app.srg, replacing the previous script, so a test with several
    // scripts must run each before writing the next.
    const std::string path = support::ScratchDir() + "\\app.srg";
    EXPECT_TRUE(support::WriteFile(path, text));
    return path;
  }

  // The log's lines after their time stamp and process id, which every line must carry.
  std::vector<std::string> Events() {
    // This always reads log_, not whatever path LogTo was given; tests that log elsewhere do not
    // call it.
    const std::optional<std::string> text = support::ReadFile(log_);
    EXPECT_TRUE(text.has_value()) << "no log at " << log_;
    std::vector<std::string> events;
    if (!text) return events;
    // Group 1 is the process id in brackets and group 2 the event text after it; the date and time
    // must have exactly that shape, with milliseconds.
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+)\] (.*)$)");
    for (const std::string& line : Lines(*text)) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, stamp)) << "malformed line: " << line;
      // A line that failed the regex has already been reported; skipping it keeps its groups from
      // being read.
      if (match.empty()) continue;
      // Every line must carry this process's id; the two-process test checks ids with its own
      // regex instead.
      EXPECT_EQ(match[1].str(), std::to_string(platform::GetCurrentProcessId())) << line;
      events.push_back(match[2].str());
    }
    return events;
  }

  // `expected` appear in the log in this order: each a whole event, where "..." stands for any
  // text.
  void ExpectInOrder(const std::vector<std::string>& expected,
                     support::Where where = support::Where::Here()) {
    // Failures are reported at the caller's location, not inside this helper.
    const support::CalledFrom called_from(where);
    const std::vector<std::string> events = Events();
    std::string shown;
    for (const std::string& event : events) shown += "\n  " + event;
    // The index only moves forward, so each expected event must come after the one matched before
    // it, with any other events allowed between: expecting A then C passes on the log A, B, C,
    // while C then A fails.
    std::size_t at = 0;
    for (const std::string& want : expected) {
      while (at < events.size() && !Matches(events[at], want)) ++at;
      // The first event not found ends the check and shows the whole log, since later events could
      // not be placed anyway.
      ASSERT_LT(at, events.size()) << "not found in order: " << want << "\nlog:" << shown;
      ++at;
    }
  }

  // path0_ ends with a backslash, so "$0bin" expands to "...\App\bin". context_ keeps path0_'s
  // c_str(), which is only valid because path0_ is declared, and so built, before context_.
  std::string log_ = support::ScratchDir() + "\\setup-log.txt";
  std::string path0_ = support::ScratchDir() + "\\Program Files\\App\\";
  ArdentixScriptContext context_{path0_.c_str(), nullptr};
};

TEST_F(InstallLogTest, OffUnlessTheVariableNamesAFile) {
  const std::string script = Script("[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\nA=1\r\n");
  // No variable is set at all: the run succeeds and no log file appears.
  EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
  EXPECT_FALSE(support::FileExists(log_));
  // An empty value asks for no log either.
  ASSERT_TRUE(platform::SetEnvironmentVariable(installlog::kVariable, ""));
  // Same script again, with the variable present but empty.
  EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
  EXPECT_FALSE(support::FileExists(log_));
}

TEST_F(InstallLogTest, GoodDoRegLogsCallEntriesExpansionsRegistryCallsAndResult) {
  const std::string script = Script(
      "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\n"
      "Path=$0bin\r\n"
      "Level=dword:a\r\n"
      "@=`Quoted`\r\n"
      "[Notes]\r\n"
      "Any=thing\r\n");
  LogTo(log_);
  // Flag 1 must appear in the call line as flag=1.
  ASSERT_EQ(::DoReg(script.c_str(), &context_, 1), 1);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "Level"), Dword(10));
  // These raw strings already hold the log's escaping: each backslash of the key path doubled.
  const std::string key = R"(key="Software\\ArdentixTests\\Log")";
  const std::string section = R"(section="HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log")";
  // The expected trace: $0 expands into the data, "dword:a" is written as REG_DWORD 10, the
  // default value "@" goes through RegSetValue with its backquotes turned into escaped double
  // quotes, and the [Notes] entry is logged as passed over.
  ExpectInOrder({
      "call DoReg script=\"" + Escaped(script) + "\" context=given flag=1 acp=...",
      "entry " + section + " name=\"Path\" text=\"$0bin\"",
      "context $0 text=\"" + Escaped(path0_) + "\"",
      "write root=HKEY_CURRENT_USER " + key + " name=\"Path\" type=REG_SZ data=\"" +
          Escaped(path0_ + "bin") + "\"",
      "reg RegCreateKey status=0",
      "reg RegSetValueEx status=0",
      "entry " + section + " name=\"Level\" text=\"dword:a\"",
      "write root=HKEY_CURRENT_USER " + key + " name=\"Level\" type=REG_DWORD data=0x0000000a",
      "reg RegSetValueEx status=0",
      "entry " + section + " name=\"@\" text=\"`Quoted`\"",
      "write root=HKEY_CURRENT_USER " + key + " name=@ type=REG_SZ data=\"\\\"Quoted\\\"\"",
      "reg RegSetValue status=0",
      "entry section=\"Notes\" name=\"Any\" text=\"thing\" passed=over",
      "return DoReg result=1",
  });
}

// Each way an entry fails: the entry, then the reason in lint's words with its rule, or the
// registry call and its Win32 status.
TEST_F(InstallLogTest, FailingEntryIsNamedWithItsReason) {
  // 600 characters, past the 511-character limit that the L008 reason quotes.
  const std::string long_text(600, 'x');
  struct Case {
    const char* name;
    std::string script;
    bool undo;
    std::string entry;
    std::string failure;
  };
  const std::string section = "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\n";
  const std::string in_section = R"(entry section="HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log")";
  // Raw strings use the x delimiter where their text holds the sequence )".
  const Case cases[] = {
      {"macro that does not expand", section + "Good=1\r\nBad=cost $G\r\n", false,
       in_section + R"( name="Bad" text="cost $G")",
       R"(fail rule=L004 reason="a macro that cannot be expanded ($G, a trailing $, $$, $4 )"
       R"x(through the register shortcut)" in="data" why="no folder code, or the folder cannot )x"
       R"(be had" macro="$G")"},
      {"macro at the end", section + "Price=5$\r\n", false, in_section + R"( name="Price"...)",
       R"(fail rule=L004 reason=... in="data"...)"},
      {"$4 without a value", section + "Other=$4\r\n", false, in_section + R"( name="Other"...)",
       R"(fail rule=L004 reason=... in="data" why="the macro has no value" macro="$4")"},
      {"text past the limit", section + "Long=" + long_text + "\r\n", false,
       in_section + R"( name="Long"...)",
       R"(fail rule=L008 reason="a text past the engine's limits (511 characters after )"
       R"(stripping or expansion, 1,023 as read, 259 for a macro's value, 32,765 bytes of )"
       R"x(names)" in="data" why="the text is past 511 characters")x"},
      {"root key with no key below it", "[HKEY_CURRENT_USER]\r\nA=1\r\n", false,
       R"(entry section="HKEY_CURRENT_USER" name="A" text="1")",
       R"(fail rule=L003 reason="a root key name with no key below it"...)"},
      // A key path that starts with a backslash: the registry refuses it as a bad path name.
      {"key that cannot be created", "[HKEY_CURRENT_USER\\\\Software]\r\nA=1\r\n", false,
       R"(entry section="HKEY_CURRENT_USER\\\\Software" name="A" text="1")",
       R"(fail call=RegCreateKey status=161 why="the key cannot be created")"},
      {"undo entry with no root key", "[UNINSTALL]\r\nHKLM\\Software\\X=\r\n", true,
       R"(entry section="UNINSTALL" name="HKLM\\Software\\X")",
       R"(fail rule=L001 reason=... why="the name begins with no root key name")"},
      {"undo entry naming a root key", "[UNINSTALL]\r\nHKEY_CURRENT_USER\\=\r\n", true,
       R"(entry section="UNINSTALL" name="HKEY_CURRENT_USER\\")",
       R"(fail rule=L014 reason="an UNINSTALL tree deletion of a shared key or of a root )"
       R"(key" why="the key path is empty: it names the root key")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a fresh machine and sets the log variable again after it.
    support::FreshMachine();
    LogTo(log_);
    const std::string script = Script(c.script);
    // UNINSTALL cases go through UndoReg, the rest through DoReg; every case must fail with 0.
    const int result = c.undo ? ::UndoReg(script.c_str(), &context_, 0)
                              : ::DoReg(script.c_str(), &context_, 0);
    EXPECT_EQ(result, 0);
    // The entry, then its failure line, then the return line naming the export, in that order.
    ExpectInOrder({c.entry, c.failure, std::string("return ") + (c.undo ? "UndoReg" : "DoReg") +
                                           " result=0"});
  }
}

TEST_F(InstallLogTest, UndoRegLogsEachDeletionAndItsStatus) {
  // Tree is given a subkey, so its tree deletion must first log removing Leaf and then Tree
  // itself.
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\ArdentixTests\\Log\\Tree\\Leaf", "v",
                                Sz("1")));
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kTestKey, "Gone", Sz("1")));
  const std::string script = Script(
      "[UNINSTALL]\r\n"
      "HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log\\Tree=\r\n"
      "HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log=Gone\r\n"
      "HKEY_CURRENT_USER\\Software\\ArdentixTests\\Missing=\r\n");
  LogTo(log_);
  // UndoReg is called here with no context at all.
  ASSERT_EQ(::UndoReg(script.c_str(), nullptr, 0), 1);
  // The key that does not exist is logged with status 2, yet the run still returns 1.
  ExpectInOrder({
      "call UndoReg script=...",
      R"(entry section="UNINSTALL" name="HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log\\Tree")",
      R"(delete-tree text="" root=HKEY_CURRENT_USER key="Software\\ArdentixTests\\Log\\Tree")",
      R"(reg RegDeleteKey key="Leaf" status=0)",
      R"(reg RegDeleteKey key="Software\\ArdentixTests\\Log\\Tree" status=0)",
      R"(delete-value text="Gone" root=HKEY_CURRENT_USER key="Software\\ArdentixTests\\Log" )"
      R"(name="Gone")",
      "reg RegOpenKey status=0",
      "reg RegDeleteValue status=0",
      R"(reg RegOpenKey key="Software\\ArdentixTests\\Missing" status=2)",
      "return UndoReg result=1",
  });
}

// A log that cannot be opened is skipped: the run is the run without a log.
TEST_F(InstallLogTest, UnwritableLogChangesNothing) {
  const std::string script = Script(
      "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\nA=$0\r\nB=dword:1\r\n");
  ASSERT_TRUE(support::MakeFolder(support::ScratchDir() + "\\a-folder"));
  // Three ways the log file cannot be opened; each run must behave as if there were no log.
  const std::string paths[] = {
      support::ScratchDir() + "\\no such folder\\log.txt",  // its folder is missing
      support::ScratchDir() + "\\a-folder",                 // a folder, not a file
      std::string(300, 'x'),                                // longer than a path
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    LogTo(path);
    EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
    // The values are written exactly as they would be without a log.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "A"), Sz(path0_));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "B"), Dword(1));
    EXPECT_EQ(::UndoReg(script.c_str(), &context_, 0), 1);
  }
  // Failing to open the log never creates the missing folder.
  EXPECT_FALSE(support::FolderExists(support::ScratchDir() + "\\no such folder"));
}

// Two calls append to the same file; an earlier log is never cut.
TEST_F(InstallLogTest, CallsAppendToTheSameLog) {
  // A line already in the file, which the logged calls must append after and not overwrite.
  ASSERT_TRUE(support::WriteFile(log_, "an earlier line\r\n"));
  LogTo(log_);
  char folder[platform::kMaxPath] = "";
  // Code '1' succeeds and fills folder; 'G' is no folder code and returns 0.
  ASSERT_EQ(::GetFolder('1', folder), 1);
  EXPECT_EQ(::GetFolder('G', folder), 0);
  const std::optional<std::string> text = support::ReadFile(log_);
  ASSERT_TRUE(text.has_value());
  // rfind with position 0 only matches at the start, so this checks the file still begins with the
  // earlier line.
  EXPECT_EQ(text->rfind("an earlier line\r\n", 0), 0u);
  // The earlier line has no stamp, so it is cut off before Events reads the file, as Events
  // rejects any unstamped line.
  support::WriteFile(log_, text->substr(std::strlen("an earlier line\r\n")));
  ExpectInOrder({"call GetFolder code=\"1\" acp=...",
                 "folder path=\"" + Escaped(folder) + "\"",
                 "return GetFolder result=1",
                 "call GetFolder code=\"G\" acp=...",
                 "return GetFolder result=0"});
}

TEST_F(InstallLogTest, SetupOfficeAndFontStepsAreLogged) {
  // A running Word holds the Office installer back before it changes anything.
  const platform::HWND word = support::OpenWindow("OpusApp");
  // The scripted IDCANCEL shows in the log as answer=2 button=cancel.
  support::AnswerMessageBoxes({platform::IDCANCEL});
  LogTo(log_);
  // With Word's window open the installer returns 0 before it changes anything.
  EXPECT_EQ(::InstallOfficeSupport(nullptr), 0);
  EXPECT_EQ(::CheckApplicationsActive(), 0);
  support::CloseWindow(word);
  // A font list naming a font that is not in the Fonts folder.
  const std::string list = support::ScratchDir() + "\\fonts.ini";
  ASSERT_TRUE(support::WriteFile(list, "[Fonts]\r\nmissing-font.fon=Missing Font\r\n"));
  // The listed font is not in the Fonts folder, so the font list fails with 0.
  EXPECT_EQ(::Internal007(list.c_str(), 0), 0);
  ExpectInOrder({
      "call InstallOfficeSupport source=null acp=...",
      R"x(office RemoveOlderWordTemplate result=0 why="Word is running (a window of class OpusApp)")x",
      "return InstallOfficeSupport result=0",
      "call CheckApplicationsActive acp=...",
      R"(setup broadcast message="FOLVAN_GO_HOME" posted=1)",
      R"(setup running class="OpusApp")",
      "setup box text=... answer=2 button=cancel",
      "return CheckApplicationsActive result=0",
      "call Internal007 list=\"" + Escaped(list) + "\" substitutes_only=0 acp=...",
      R"(entry section="Fonts" name="missing-font.fon" text="Missing Font")",
      "font load path=... fonts=0",
      R"x(fail why="the font cannot be loaded (not in the Fonts folder?)")x",
      "return Internal007 result=0",
  });
}

#ifndef _WIN32
// The log's own calls are not among the export's: with the log off or on, DoReg makes exactly
// the calls it makes without any log at all (the fault sweep replays every failure both ways).
TEST_F(InstallLogTest, EmulatedLogCallsAreNotTheExportsCalls) {
  const std::string script = Script(
      "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\nA=$0\r\nB=dword:1\r\n");
  // Faults are cleared before and after each recorded run, so neither run's recording or faults
  // carry into the other.
  const auto calls = [&] {
    emu::ClearFaults();
    emu::RecordCalls();
    EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
    std::vector<std::string> recorded = emu::RecordedCalls();
    emu::ClearFaults();
    return recorded;
  };
  const std::vector<std::string> off = calls();
  // With the log off, none of the calls the log itself would make appear among DoReg's calls.
  for (const char* log_call : {"GetEnvironmentVariable", "CreateFile", "WriteFile", "LockFileEx",
                               "UnlockFileEx", "CloseHandle"}) {
    EXPECT_EQ(std::count(off.begin(), off.end(), log_call), 0) << log_call;
  }
  LogTo(log_);
  // With the log on, the recorded calls must be identical, in order and in number.
  EXPECT_EQ(calls(), off);
  // Proves the log was really written in the second run, so the equal calls are not merely a log
  // that stayed off.
  EXPECT_FALSE(Events().empty());
}

// A write that fails midway drops the log for the rest of the call, and nothing else changes.
TEST_F(InstallLogTest, EmulatedFailedWriteDropsTheLogAndChangesNothing) {
  const std::string script = Script(
      "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\nA=$0\r\nB=dword:1\r\n");
  LogTo(log_);
  // Per the test's comment, the failed write is the third, after two lines were already written.
  emu::FailCall("WriteFile", 3, platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(::DoReg(script.c_str(), &context_, 0), 1);
  emu::ClearFaults();
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "A"), Sz(path0_));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kTestKey, "B"), Dword(1));
  // The two lines before the failed one, then nothing until the next call.
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(::UndoReg(script.c_str(), &context_, 0), 1);
  const std::vector<std::string> events = Events();
  // Two lines from DoReg plus three from UndoReg, which writes to the log again after the dropped
  // write.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events.back(), "return UndoReg result=1");
}

// Two setups at once append to one log: each line lands whole, as one write at the file's end.
TEST_F(InstallLogTest, EmulatedTwoProcessesAtOnceNeverSplitALine) {
  std::string text = "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Log]\r\n";
  // Many entries, so the two processes write at the same time for long enough to interleave.
  constexpr int kEntries = 1500;
  for (int i = 0; i < kEntries; ++i) text += "V" + std::to_string(i) + "=$0" + std::to_string(i) + "\r\n";
  const std::string script = Script(text);
  LogTo(log_);
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit with 0 only when DoReg returned 1, skipping the test runner's
    // exit handling that the parent still owns.
    if (child == 0) ::_exit(::DoReg(script.c_str(), &context_, 0) == 1 ? 0 : 1);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::optional<std::string> log = support::ReadFile(log_);
  ASSERT_TRUE(log.has_value());
  // Stricter than Events: the event must begin with a lowercase or hyphenated word, so a line
  // spliced from two writes fails.
  const std::regex whole(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+)\] [a-z-]+( .*)?$)");
  std::map<std::string, int> lines_of;
  int malformed = 0;
  for (const std::string& line : Lines(*log)) {
    std::smatch match;
    // Whole lines are counted per process id; anything else counts as malformed.
    if (std::regex_match(line, match, whole)) ++lines_of[match[1].str()];
    else ++malformed;
  }
  EXPECT_EQ(malformed, 0);
  // Exactly two ids: one per child, none from the parent.
  ASSERT_EQ(lines_of.size(), 2u);
  // Each process wrote the same lines for the same script.
  EXPECT_EQ(lines_of.begin()->second, lines_of.rbegin()->second);
}
#else
EMULATION_ONLY_BLOCK(InstallLogCallsFaultsAndForks,
                     "the log's calls counted apart, a failed write injected, and two processes "
                     "forked are the model's (the Wine test runs two setups at once)")
#endif

}  // namespace
