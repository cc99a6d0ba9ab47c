// The lint rules over small scripts, and their claims checked against the engine itself.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lint/checks.h"
#include "cli/lint/lint.h"
#include "cli/lint/text.h"
#include "module/exports.h"
#include "platform/emulated/temporary_machine.h"
#include "support/poison.h"
#include "support/registry_helpers.h"
#include "support/support.h"
#include "winrules/ascii.h"
#include "winrules/profile.h"

namespace {

using ardentix::lint::Check;
using ardentix::lint::Finding;
using ardentix::lint::Options;
using ardentix::lint::Severity;
using platform::HKEY_CURRENT_USER;
using support::Dword;
using support::ReadValue;
using support::Sz;

// Each finding as "LINE RULE error|warning", in the order reported.
std::vector<std::string> Summary(const std::vector<Finding>& findings) {
  std::vector<std::string> lines;
  for (const Finding& f : findings) {
    lines.push_back(std::to_string(f.line) + " " + f.rule + " " +
                    (f.severity == Severity::kError     ? "error"
                     : f.severity == Severity::kWarning ? "warning"
                                                        : "note"));
  }
  return lines;
}

std::string Messages(const std::vector<Finding>& findings) {
  std::string all;
  for (const Finding& f : findings) all += f.rule + ": " + f.message + "\n";
  return all;
}

struct Fixture {
  const char* label;
  const char* script;
  std::vector<std::string> findings;  // exactly these
  const char* says;                   // a part of the messages
};

const Fixture kFixtures[] = {
    {"abbreviated root", "[HKLM\\Software\\X]\na=1\n", {"1 L001 error"}, "HKEY_LOCAL_MACHINE"},
    {"misspelt root", "[HKEY_LOCAL_MACHNE\\Software\\X]\na=1\n", {"1 L001 error"},
     "HKEY_LOCAL_MACHINE"},
    {"key path without root", "[Software\\Meridane\\X]\na=1\n", {"1 L001 error"},
     "without its root"},
    {"misspelt UNINSTALL", "[UNINSTAL]\nHKEY_CURRENT_USER\\Software\\X=\n", {"1 L001 error"},
     "looks like UNINSTALL"},
    {"UNINSTALL key without root", "[UNINSTALL]\nHKCU\\Software\\X=\n", {"2 L001 error"},
     "HKEY_CURRENT_USER?"},
    {"name that goes on after the root", "[HKEY_USERSX\\.DEFAULT\\Y]\na=1\n", {"1 L002 error"},
     "HKEY_USERS\\.DEFAULT\\Y"},
    {"root with a slash", "[HKEY_CURRENT_USER/Software]\na=1\n", {"1 L002 error"},
     "with no key below it"},
    {"root alone", "[HKEY_CURRENT_USER]\na=1\n", {"1 L003 error"}, "names no key below"},
    {"root with an empty path", "[HKEY_CURRENT_USER\\]\na=1\n", {"1 L003 warning"},
     "straight into the root key"},
    {"UNINSTALL value of a root", "[UNINSTALL]\nHKEY_CURRENT_USER=Value\n", {"2 L003 error"},
     "UndoReg stops"},
    {"unknown folder code", "[HKEY_CURRENT_USER\\Software\\X]\na=$G\n", {"2 L004 error"},
     "'G' is neither"},
    {"dollar at the end", "[HKEY_CURRENT_USER\\Software\\X]\na=cost 5$\n", {"2 L004 error"},
     "no macro character"},
    {"short form at the end", "[HKEY_CURRENT_USER\\Software\\X]\na=$*\n", {"2 L004 error"},
     "'$*' at the end"},
    {"doubled dollar", "[HKEY_CURRENT_USER\\Software\\X]\na=$$\n", {"2 L004 error"},
     "is no escape"},
    {"macro in a section name", "[HKEY_CURRENT_USER\\Software\\$Q]\na=1\n", {"1 L004 error"},
     "section's first entry"},
    {"macro in an UNINSTALL text", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=$!\n",
     {"2 L004 error"}, "UndoReg stops"},
    {"amount", "[HKEY_CURRENT_USER\\Software\\X]\na=pay $10 now\n", {"2 L005 warning"},
     "the Windows folder"},
    {"dollar after a word", "[HKEY_CURRENT_USER\\Software\\X]\na=US$B\n", {"2 L005 warning"},
     "Program Files"},
    {"backslash after a macro", "[HKEY_CURRENT_USER\\Software\\X]\na=$1\\system\n",
     {"2 L006 warning"}, "'$1system'"},
    {"two backslashes after a macro", "[HKEY_CURRENT_USER\\Software\\X]\na=$0\\\\x\n",
     {"2 L006 warning"}, "two backslashes"},
    {"odd run", "[HKEY_CURRENT_USER\\Software\\X]\na=a\\\\\\b\n", {"2 L007 warning"},
     "3 backslashes"},
    {"key path starting with a backslash", "[HKEY_CURRENT_USER\\\\Software\\X]\na=1\n",
     {"1 L007 error"}, "bad path name"},
    {"UNINSTALL key starting with a backslash", "[UNINSTALL]\nHKEY_CURRENT_USER\\\\Software\\X=\n",
     {"2 L007 error"}, "deletes nothing"},
    {"junk after the number", "[HKEY_CURRENT_USER\\Software\\X]\na=dword:12zz\n",
     {"2 L009 error"}, "0x00000012"},
    {"nine digits", "[HKEY_CURRENT_USER\\Software\\X]\na=dword:123456789\n", {"2 L009 error"},
     "0xffffffff"},
    {"no number", "[HKEY_CURRENT_USER\\Software\\X]\na=dword:zz\n", {"2 L009 error"},
     "writes 0"},
    {"nothing after dword:", "[HKEY_CURRENT_USER\\Software\\X]\na=dword:\n", {"2 L009 warning"},
     "writes 0"},
    {"comment after the number", "[HKEY_CURRENT_USER\\Software\\X]\na=dword:1 ; one\n",
     {"2 L009 warning"}, "is ignored"},
    {"colon before dword:", "[HKEY_CURRENT_USER\\Software\\X]\na=C:\\x dword:1\n",
     {"2 L009 error"}, "first colon"},
    {"macro before dword:", "[HKEY_CURRENT_USER\\Software\\X]\na=$1 dword:1\n",
     {"2 L009 error"}, "first colon"},
    {"capitals", "[HKEY_CURRENT_USER\\Software\\X]\na=DWORD:1\n", {"2 L010 error"},
     "lower case only"},
    {"hex data", "[HKEY_CURRENT_USER\\Software\\X]\na=hex:01,02\n", {"2 L010 error"},
     "no 'hex:'"},
    {"default value as dword", "[HKEY_CURRENT_USER\\Software\\X]\n@=dword:1\n",
     {"2 L011 error"}, "always written as a string"},
    {"quoted default value as dword", "[HKEY_CURRENT_USER\\Software\\X]\n\"@\"=dword:1\n",
     {"2 L011 error"}, "two double quotes"},
    {"dword: inside a text", "[HKEY_CURRENT_USER\\Software\\X]\na=see dword:10\n",
     {"2 L012 warning"}, "0x00000010"},
    {"UNINSTALL @", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=@\n", {"2 L013 error"},
     "named \"@\""},
    {"UNINSTALL quoted @", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=\"@\"\n",
     {"2 L013 error"}, "default value"},
    {"tree deletion of Software", "[UNINSTALL]\nHKEY_LOCAL_MACHINE\\Software=\n",
     {"2 L014 error"}, "HKEY_LOCAL_MACHINE\\Software'"},
    {"tree deletion of Run",
     "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run=\n",
     {"2 L014 error"}, "other programs"},
    {"tree deletion of Classes", "[UNINSTALL]\nHKEY_LOCAL_MACHINE\\Software\\Classes=\"\"\n",
     {"2 L014 error"}, "Classes"},
    {"tree deletion of CLSID", "[UNINSTALL]\nHKEY_CLASSES_ROOT\\CLSID\\=\n", {"2 L014 error"},
     "CLSID"},
    {"tree deletion of a 64-bit view of Run",
     "[UNINSTALL]\nHKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\"
     "CurrentVersion\\Run=\n",
     {"2 L014 error"}, "Run"},
    {"tree deletion of a user", "[UNINSTALL]\nHKEY_USERS\\.DEFAULT=\n", {"2 L014 error"},
     ".DEFAULT"},
    {"tree deletion of a root", "[UNINSTALL]\nHKEY_CURRENT_USER\\=\n", {"2 L014 error"},
     "root key"},
    {"duplicate entry", "[HKEY_CURRENT_USER\\Software\\X]\nPath=a\nPATH=b\n", {"3 L015 error"},
     "differ only in case"},
    {"repeated entry", "[HKEY_CURRENT_USER\\Software\\X]\nPath=a\nPath=a\n", {"3 L015 warning"},
     "does nothing"},
    {"duplicate section",
     "[HKEY_CURRENT_USER\\Software\\X]\na=1\n[hkey_current_user\\software\\x]\nb=2\n",
     {"3 L015 error"}, "applies the first section's entries twice"},
    {"duplicate UNINSTALL key",
     "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=A\nHKEY_CURRENT_USER\\Software\\X=B\n",
     {"3 L015 error"}, "'HKEY_CURRENT_USER\\Software\\X\\'"},
    {"UTF-8 text", "[HKEY_CURRENT_USER\\Software\\X]\na=\xD0\x9F\n", {"2 L016 warning"},
     "look like UTF-8"},
    {"code page text", "[HKEY_CURRENT_USER\\Software\\X]\na=caf\xE9\n", {"2 L016 warning"},
     "'a=caf\xC3\xA9'"},
    {"byte-order mark", "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\X]\na=1\n", {"1 L016 error"},
     "not read at all"},
    {"byte-order mark before blanks", "\xEF\xBB\xBF \t[HKEY_CURRENT_USER\\Software\\X]\na=1\n",
     {"1 L016 error"}, "not read at all"},
    {"empty name", "[HKEY_CURRENT_USER\\Software\\X]\na=1\n=x\nb=2\nc=3\n", {"3 L017 error"},
     "the 2 entries after it"},
    {"line before the first section", "a=1\n[HKEY_CURRENT_USER\\Software\\X]\nb=1\n",
     {"1 L018 warning"}, "before the first section"},
    {"line without =", "[HKEY_CURRENT_USER\\Software\\X]\nname\nb=1\n", {"2 L018 warning"},
     "no '='"},
    {"unclosed section name", "[HKEY_CURRENT_USER\\Software\\X\nb=1\n", {"1 L018 warning"},
     "closing ']'"},
    {"empty section name", "[]\na=1\n", {"1 L018 warning"}, "empty name"},
    {"short form", "[HKEY_CURRENT_USER\\Software\\X]\na=$*0\n", {"2 L019 warning"}, "8.3"},
    {"empty registry section", "[HKEY_CURRENT_USER\\Software\\X]\n; nothing\n",
     {"1 L020 warning"}, "creates no key"},
    {"amount in prose", "[HKEY_CURRENT_USER\\Software\\X]\na=$5 per month\n",
     {"2 L005 warning"}, "the desktop folder"},
    {"amount at the end of prose", "[HKEY_CURRENT_USER\\Software\\X]\na=only $7\n",
     {"2 L005 warning"}, "the Programs folder"},
    {"quoted command line", "[HKEY_CURRENT_USER\\Software\\X]\n@=\"$0x.exe\" \"%1\"\n",
     {"2 L021 error"}, "'`$0x.exe` `%1`'"},
    {"doubly quoted command line", "[HKEY_CURRENT_USER\\Software\\X]\na=\"\"$0x.exe\" \"%1\"\"\n",
     {"2 L021 error"}, "'`$0x.exe` `%1`'"},
    {"single quotes", "[HKEY_CURRENT_USER\\Software\\X]\na='a' 'b'\n", {"2 L021 error"},
     "one more pair"},
    {"UNINSTALL text in quotes", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=\"a\" \"b\"\n",
     {"2 L021 error"}, "'a\" \"b'"},
    {"closing quote alone", "[HKEY_CURRENT_USER\\Software\\X]\n@=`$0x.exe` \"%1\"\n",
     {"2 L022 error"}, "'`$0x.exe` \"%1'"},
    {"opening quote alone", "[HKEY_CURRENT_USER\\Software\\X]\na=\"$0x.exe\" /s\n",
     {"2 L022 error"}, "at the start"},
    {"inches", "[HKEY_CURRENT_USER\\Software\\X]\na=12\"\n", {"2 L022 warning"}, "'12`'"},
    {"value name with one quote", "[HKEY_CURRENT_USER\\Software\\X]\nName\"=1\n",
     {"2 L022 warning"}, "value name"},
    {"UNINSTALL list", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=A,B\n", {"2 L023 warning"},
     "one value named 'A,B'"},
    {"UNINSTALL list with semicolons", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=A; B\n",
     {"2 L023 warning"}, "not a list"},
};

TEST(Lint, EachRuleFindsItsFixture) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.label);
    const std::vector<Finding> findings = Check(fixture.script, Options());
    EXPECT_EQ(Summary(findings), fixture.findings) << Messages(findings);
    EXPECT_NE(Messages(findings).find(fixture.says), std::string::npos) << Messages(findings);
  }
}

// The checks are a table: every rule of the one rule table has a check, and every check names
// its rule and the fixture that shows it (tests/cli/lint/Lnnn-*.srg, which lint-test.sh runs).
TEST(Lint, EveryRuleHasACheckAndAFixture) {
  const std::vector<ardentix::lint::CheckListing> checks = ardentix::lint::AllChecks();
  for (const regscript::ScriptRule& rule : regscript::kScriptRules) {
    EXPECT_TRUE(std::any_of(checks.begin(), checks.end(),
                            [&](const auto& check) { return std::string(check.rule) == rule.id; }))
        << rule.id << " has no check";
  }
  for (const ardentix::lint::CheckListing& check : checks) {
    SCOPED_TRACE(check.rule);
    EXPECT_NE(regscript::ScriptRuleTitle(check.rule), nullptr);
    EXPECT_EQ(std::string(check.fixture).substr(0, 5), std::string(check.rule) + "-");
  }
}

// Texts at and past the limits, built rather than written out.
TEST(Lint, LimitsOfTheEngine) {
  const std::string head = "[HKEY_CURRENT_USER\\Software\\X]\n";
  struct Row {
    std::string label;
    std::string script;
    std::vector<std::string> findings;
  } rows[] = {
      {"511 after stripping", head + "a=\"" + std::string(511, 'x') + "\"\n", {}},
      {"512 after stripping", head + "a=" + std::string(512, 'x') + "\n", {"2 L008 error"}},
      {"1,100 as read", head + "a=" + std::string(1100, 'x') + "\n", {"2 L008 error"}},
      // A key path is not stripped, and counts after its backslashes are halved.
      {"key path halved to 511",
       "[HKEY_CURRENT_USER\\k" + std::string(1018, '\\') + "k]\na=1\n", {}},
      {"expanded past 511", head + "a=$1" + std::string(509, 'x') + "\n", {"2 L008 error"}},
      {"value name of 512", head + std::string(512, 'n') + "=1\n", {"2 L008 error"}},
      {"key path expanded past 511",
       "[HKEY_CURRENT_USER\\" + std::string(512, 'k') + "]\na=1\n", {"1 L008 error"}},
      {"UNINSTALL text of 512",
       "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=" + std::string(512, 'v') + "\n",
       {"2 L008 error"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<Finding> findings = Check(row.script, Options());
    EXPECT_EQ(Summary(findings), row.findings) << Messages(findings);
  }
}

// The quotes and texts that look like traps but read as written.
TEST(Lint, QuotesAndListsThatAreFine) {
  const char* const scripts[] = {
      "[HKEY_CURRENT_USER\\Software\\X]\n"
      "a=\"plain\"\n"
      "q=\"\"\"quoted\"\"\"\n"
      "b=' keeps its blanks '\n"
      "c=`$0x.exe` `%1`\n"
      "\"Quoted\"=1\n"
      "d=\"\n"
      "e=$0 x\n"
      "f=$1 dword:1\n"
      "g=$*9\n",
      // A value whose name holds a comma is removed by that name.
      "[HKEY_CURRENT_USER\\Software\\X]\nRed,Green=1\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=Red,Green\n",
      "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=A,\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::vector<Finding> findings = Check(script, Options());
    std::erase_if(findings, [](const Finding& f) { return f.rule == "L019" || f.rule == "L009"; });
    EXPECT_TRUE(findings.empty()) << Messages(findings);
  }
}

// What the registry sections write against what UNINSTALL removes, with the whole-script view on.
TEST(Lint, UninstallCoverage) {
  Options whole;
  whole.coverage = true;
  const std::string section = "[HKEY_CURRENT_USER\\Software\\K]\na=1\nb=2\n@=3\n";
  struct Row {
    const char* label;
    std::string script;
    std::vector<std::string> findings;
  } rows[] = {
      {"no UNINSTALL section", section, {"1 L024 warning"}},
      {"the key removed", section + "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\K=\n", {}},
      {"a key above removed", section + "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\k\\=\n", {}},
      {"a key below removed",
       section + "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\K\\Sub=\n",
       {"1 L024 warning", "6 L025 note"}},
      {"one value removed, the rest named",
       section + "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\K=A\n",
       {"3 L024 warning", "4 L024 warning"}},
      {"a value removed that is not written",
       section + "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\K=\nHKEY_CURRENT_USER\\Software\\K\\=z\n",
       {"7 L025 note"}},
      // HKEY_CLASSES_ROOT is the machine's Software\Classes, in either spelling.
      {"classes by their other name",
       "[HKEY_CLASSES_ROOT\\.kv]\n@=Karvo\n[UNINSTALL]\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.kv=\n",
       {}},
      {"classes written by the machine's name, removed by the root's",
       "[HKEY_LOCAL_MACHINE\\Software\\classes\\.kv]\na=1\nb=2\n[UNINSTALL]\n"
       "HKEY_CLASSES_ROOT\\.kv=a\nhkey_classes_root\\.kv\\=b\n",
       {}},
      {"a user's classes are not the machine's",
       "[HKEY_CURRENT_USER\\Software\\Classes\\.kv]\na=1\n[UNINSTALL]\nHKEY_CLASSES_ROOT\\.kv=\n",
       {"1 L024 warning", "4 L025 note"}},
      // Macros compare as themselves; backslashes are halved first.
      {"a key named through a macro",
       "[HKEY_CURRENT_USER\\Software\\$0\\\\K]\na=1\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\$0K=\n",
       {"1 L006 warning"}},
      {"a different macro",
       "[HKEY_CURRENT_USER\\Software\\$1K]\na=1\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\$2K=\n",
       {"1 L024 warning", "4 L025 note"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<Finding> findings = Check(row.script, whole);
    EXPECT_EQ(Summary(findings), row.findings) << Messages(findings);
  }
  // Off, as for a fragment, nothing of it is said.
  EXPECT_TRUE(Check(section, Options()).empty());
}

// A lint comment turns a rule off for the script or for the next line that is not a comment.
TEST(Lint, DisablesByComment) {
  const std::string body = "[HKEY_CURRENT_USER\\Software\\X]\na=$*0\nb=$*0\n";
  struct Row {
    const char* label;
    std::string script;
    std::vector<std::string> findings;
  } rows[] = {
      {"none", body, {"2 L019 warning", "3 L019 warning"}},
      {"the whole script, from its end", body + "; lint: disable L019 -- short names are on\n", {}},
      {"the whole script, lower case and a list",
       "; LINT: disable l019, L006 because\n" + body, {"1 L026 warning"}},
      {"one line, past comments and blanks",
       "[HKEY_CURRENT_USER\\Software\\X]\n; lint: disable-next-line L019 -- ok\n\n; more\na=$*0\nb=$*0\n",
       {"6 L019 warning"}},
      {"another rule", "; lint: disable L006 -- why\n" + body,
       {"1 L026 warning", "3 L019 warning", "4 L019 warning"}},
      {"no reason", "; lint: disable L019\n" + body, {"1 L026 warning"}},
      {"a word lint does not know", "; lint: off L019 -- why\n" + body,
       {"1 L026 warning", "3 L019 warning", "4 L019 warning"}},
      {"an ordinary comment", "; lint this later\n" + body, {"3 L019 warning", "4 L019 warning"}},
      // A comment must stand on its own line: after a text it is part of the text.
      {"after an entry", "[HKEY_CURRENT_USER\\Software\\X]\na=$*0 ; lint: disable L019 -- x\n",
       {"2 L019 warning"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<Finding> findings = Check(row.script, Options());
    EXPECT_EQ(Summary(findings), row.findings) << Messages(findings);
  }
}

// Each finding's column is where the text it is about begins: the macro, the quote, the name.
TEST(Lint, ColumnsPointAtTheText) {
  const std::string script =
      "[HKEY_CURRENT_USER\\Software\\$G]\n"  // 1: the macro in the key path
      "  Name = pay $G\n"                       // 2: the macro in the data
      "\"v\"=\"$0x.exe\" \"%1\"\n"              // 3: the quote the reader removes
      "w=`$0x.exe` \"%1\"\n"                     // 4: the quote the engine strips
      "Name=2\n";                               // 5: the repeated name
  std::vector<std::string> got;
  for (const Finding& f : Check(script, Options())) {
    got.push_back(std::to_string(f.line) + ":" + std::to_string(f.column) + " " + f.rule);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1:29 L004", "2:14 L004", "3:5 L021", "4:16 L022",
                                           "5:1 L015"}));
}

// What doreg and undoreg print about a run, given whether each text expands on the machine.
TEST(Lint, ExplainRun) {
  using ardentix::lint::ExplainRun;
  using ardentix::lint::RunToExplain;
  const auto explain = [](std::optional<std::string_view> bytes, bool undo, int result,
                          const char* fails = "") {
    RunToExplain run;
    run.script_name = "C:\\S.SRG";
    run.bytes = bytes;
    run.undo = undo;
    run.result = result;
    run.expands = [fails](const std::string& text) {
      return *fails == '\0' || text.find(fails) == std::string::npos;
    };
    std::string all;
    for (const std::string& line : ExplainRun(run, Options())) all += line + "\n";
    return all;
  };
  EXPECT_EQ(explain(std::nullopt, false, 1),
            "note: the script C:\\S.SRG does not exist: DoReg returns 1 for a missing script and "
            "changes nothing\n");
  EXPECT_NE(explain("; only a comment\n", true, 1).find("is empty"), std::string::npos);
  EXPECT_NE(explain("[HKEY_CURRENT_USER\\Software\\X]\na=1\n", true, 1).find("no UNINSTALL"),
            std::string::npos);
  EXPECT_EQ(explain("[HKEY_CURRENT_USER\\Software\\X]\na=1\n", false, 1), "");
  EXPECT_NE(explain("\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\X]\na=1\n", false, 1)
                .find("warning: line 1: the file begins with a UTF-8 byte-order mark"),
            std::string::npos);
  // A script whose only section the mark hides is not called empty.
  const std::string hidden =
      explain("\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\X]\na=1\n", false, 1);
  EXPECT_NE(hidden.find("holds no section the reader can find"), std::string::npos) << hidden;
  EXPECT_EQ(hidden.find("is empty"), std::string::npos) << hidden;
  // A mark before a comment hides nothing.
  EXPECT_EQ(explain("\xEF\xBB\xBF; x\n[HKEY_CURRENT_USER\\Software\\X]\na=1\n", false, 1), "");
  EXPECT_NE(explain(std::string_view("\xFF\xFE[\0H\0", 6), false, 1).find("UTF-16"),
            std::string::npos);

  // Result 0: the first entry in the engine's order that does not expand, with lint's words.
  const std::string script =
      "[Notes]\nx=$G\n"                                     // 1-2: passed over
      "[HKEY_CURRENT_USER\\Software\\X]\na=1\nb=$G\nb=$Q\nc=$H\n"  // 3-7: stops at 5
      "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\X=v\nHKCU\\Software\\X=\n";  // 8-10
  const std::string stopped = explain(script, false, 0, "$G");
  EXPECT_EQ(stopped.substr(0, stopped.find(" '")), "stopped at line 5: L004") << stopped;
  EXPECT_EQ(explain(script, true, 0).substr(0, 27), "stopped at line 10: L001 th");
  // An UNINSTALL key path that is empty names the root key itself, which UndoReg refuses.
  EXPECT_EQ(explain("[UNINSTALL]\nHKEY_CURRENT_USER\\=x\n", true, 0).substr(0, 24),
            "stopped at line 2: L014 ");
  // A folder the machine lacks: lint has no error there, so the machine is named.
  EXPECT_NE(explain("[HKEY_CURRENT_USER\\Software\\X]\na=$Bx\n", false, 0, "$B")
                .find("stopped at line 2: the data does not expand here ('$Bx'): a folder"),
            std::string::npos);
  EXPECT_NE(explain("[HKEY_CURRENT_USER\\Software\\X]\na=1\n", false, 0).find("refused a write"),
            std::string::npos);
}

TEST(Lint, CorrectScriptsGiveNoFindings) {
  const char* const scripts[] = {
      // The forms the engine reads as written.
      "; comment\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example]\n"
      "Path=$0\n"
      "Dictionary=$0dict\\\\main.dct\n"
      "Font=$9example.ttf\n"
      "Level=dword:0000000a\n"
      "Hex=dword: 0xA\n"
      "Minus=dword:-1\n"
      "Quoted=\"dword:1\"\n"
      "\"\"=dword:1\n"
      "@=Example\n"
      "Empty=\n"
      "Server=\\\\\\\\server\\\\share\n"
      "Command=`$1notepad.exe` `%1`\n"
      "\n"
      "[hkey_classes_root\\Example.Document\\shell\\open\\command]\n"
      "@=`$0example.exe` `%1`\n"
      "\n"
      "[Notes]\n"
      "Anything=$G and $$ and dword:zz\n"
      "[UNINSTALL]\n"
      "HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example=\n"
      "HKEY_CLASSES_ROOT\\Example.Document=\n"
      "HKEY_CURRENT_USER\\Software\\Meridane\\Shared=ExamplePath\n"
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run=Example\n"
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example=\n",
      // CRLF and blanks around names and texts.
      "[HKEY_CURRENT_USER\\Software\\X]\r\n  a = 1 \r\n\tb\t=\tdword:2\r\n",
      // An empty file.
      "",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const std::vector<Finding> findings = Check(script, Options());
    EXPECT_TRUE(findings.empty()) << Messages(findings);
  }
}

TEST(Lint, OptionsOfTheCall) {
  const std::string script = "[HKEY_CURRENT_USER\\Software\\X]\na=$4x\nb=$0y\n";
  Options plain;
  EXPECT_TRUE(Check(script, plain).empty());

  Options registered;
  registered.through_register = true;
  EXPECT_EQ(Summary(Check(script, registered)), std::vector<std::string>{"2 L004 error"});

  // $0 with its backslash: 259 characters fit, 260 do not; reported where $0 is first used.
  Options fits;
  fits.path0 = "C:\\" + std::string(255, 'p');
  EXPECT_TRUE(Check(script, fits).empty());
  Options too_long;
  too_long.path0 = "C:\\" + std::string(256, 'p');
  EXPECT_EQ(Summary(Check(script, too_long)), std::vector<std::string>{"3 L008 error"});

  // A known context string counts in full towards the 511 characters.
  Options long_path0;
  long_path0.path0 = "C:\\" + std::string(200, 'p') + "\\";
  EXPECT_EQ(Summary(Check("[HKEY_CURRENT_USER\\Software\\X]\na=$0$0$0\n", long_path0)),
            std::vector<std::string>{"2 L008 error"});

  // The same bytes shown in the code page assumed.
  Options cyrillic;
  cyrillic.code_page = 1251;
  const std::vector<Finding> findings =
      Check("[HKEY_CURRENT_USER\\Software\\X]\na=\xCF\xF0\xE8\n", cyrillic);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].message.find("1251"), std::string::npos);
  EXPECT_NE(findings[0].message.find("'a=\xD0\x9F\xD1\x80\xD0\xB8'"), std::string::npos)
      << findings[0].message;
}

TEST(Lint, OutputForms) {
  const std::vector<Finding> findings = {
      {3, "L004", Severity::kError, "'$G' \"quoted\" \\ here", 5},
      {7, "L019", Severity::kWarning, "short", 1},
      {9, "L025", Severity::kNote, "nothing", 2},
  };
  EXPECT_EQ(ardentix::lint::FormatText("dir/a.srg", findings),
            "dir/a.srg:3:5: L004 error: '$G' \"quoted\" \\ here\n"
            "dir/a.srg:7:1: L019 warning: short\n"
            "dir/a.srg:9:2: L025 note: nothing\n");
  EXPECT_EQ(ardentix::lint::FormatGcc("dir/a.srg", findings),
            "dir/a.srg:3:5: error: '$G' \"quoted\" \\ here [L004]\n"
            "dir/a.srg:7:1: warning: short [L019]\n"
            "dir/a.srg:9:2: note: nothing [L025]\n");
  // The JSON report's findings carry their file; texts with quotes and backslashes survive a
  // round trip through a JSON parser.
  const std::string json = ardentix::lint::JsonFindings("a\"b.srg", findings).dump();
  const nlohmann::json parsed = nlohmann::json::parse(json);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0], nlohmann::json::parse(
                           R"({"file": "a\"b.srg", "line": 3, "column": 5, "rule": "L004",
                               "severity": "error", "message": "'$G' \"quoted\" \\ here"})"));
  EXPECT_EQ(parsed[2]["severity"], "note");
  EXPECT_EQ(ardentix::lint::JsonFindings("a.srg", {}), ardentix::cli::Json::array());
  ardentix::lint::Counts counts;
  counts.Add(findings);
  counts.Add({findings[1]});
  EXPECT_EQ(ardentix::lint::Summary(2, counts), "2 files checked: 1 error, 2 warnings, 1 note\n");
  EXPECT_TRUE(ardentix::lint::HasError(findings));
  EXPECT_FALSE(ardentix::lint::HasError({findings[1], findings[2]}));
}

// What the errors claim, run through the engine on the model machine.
class LintAgreesWithEngine : public support::MachineTest {
 protected:
  std::string Write(const std::string& text) {
    const std::string path = support::ScratchDir() + "\\lint.srg";
    EXPECT_TRUE(support::WriteFile(path, text));
    return path;
  }
  std::string path0_ = support::ScratchDir() + "\\";
  ArdentixScriptContext context_{path0_.c_str(), nullptr};
};

// The section list of the engine holds 32,768 bytes: the lint names the first section past it,
// and the engine refuses the cut list, applying nothing.
TEST_F(LintAgreesWithEngine, SectionListCut) {
  std::string script;
  for (int i = 0; i < 1000; ++i) {
    script += "[HKEY_CURRENT_USER\\Software\\LintTest\\S" + std::to_string(1000 + i) + "]\na=1\n";
  }
  const std::vector<Finding> findings = Check(script, Options());
  ASSERT_EQ(findings.size(), 1u) << Messages(findings);
  EXPECT_EQ(findings[0].rule, "L008");
  const int lost = (findings[0].line - 1) / 2;  // each section takes two lines
  ASSERT_GT(lost, 0);
  // Sections up to the one named fit; it is the first whose name passes the limit.
  std::string fitting;
  for (int i = 0; i < lost; ++i) {
    fitting += "[HKEY_CURRENT_USER\\Software\\LintTest\\S" + std::to_string(1000 + i) + "]\na=1\n";
  }
  EXPECT_TRUE(Check(fitting, Options()).empty());
  ASSERT_EQ(::DoReg(Write(fitting).c_str(), &context_, 0), 1);
  support::FreshMachine();
  ASSERT_EQ(::DoReg(Write(script).c_str(), &context_, 0), 0);
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, "Software\\LintTest"));
}

TEST_F(LintAgreesWithEngine, ErrorsAreWhatTheEngineDoes) {
  constexpr char kKey[] = "Software\\LintTest";
  struct Row {
    const char* label;
    std::string script;
    const char* rule;
    std::function<void(const std::string& script, const ArdentixScriptContext* context)> engine;
  } rows[] = {
      {"failing macro", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=1\nb=$G\n", "L004",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 0);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("1"));
       }},
      {"abbreviated root", "[HKCU\\Software\\LintTest]\na=1\n", "L001",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, kKey));
       }},
      {"name that goes on", "[HKEY_CURRENT_USERX\\Software\\LintTest]\na=1\n", "L002",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("1"));
       }},
      {"no key below the root", "[HKEY_CURRENT_USER]\na=1\n", "L003",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 0);
       }},
      {"leading backslash", "[HKEY_CURRENT_USER\\\\Software\\LintTest]\na=1\n", "L007",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 0);
       }},
      {"too long", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=" + std::string(600, 'x') + "\n",
       "L008",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 0);
       }},
      {"junk after the number", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=dword:12zz\n", "L009",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Dword(0x12));
       }},
      {"capitals", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=DWORD:1\n", "L010",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("DWORD:1"));
       }},
      {"default value as dword", "[HKEY_CURRENT_USER\\Software\\LintTest]\n@=dword:1\n", "L011",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, ""), Sz("dword:1"));
       }},
      {"UNINSTALL @", "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\LintTest=@\n", "L013",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "", Sz("default")));
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "@", Sz("at")));
         EXPECT_EQ(::UndoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, ""), Sz("default"));
         EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kKey, "@"));
       }},
      {"duplicate names", "[HKEY_CURRENT_USER\\Software\\LintTest]\nPath=a\nPATH=b\n", "L015",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "Path"), Sz("a"));
       }},
      {"duplicate UNINSTALL key",
       "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\LintTest=A\n"
       "HKEY_CURRENT_USER\\Software\\LintTest=B\n",
       "L015",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "A", Sz("a")));
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "B", Sz("b")));
         EXPECT_EQ(::UndoReg(s.c_str(), c, 0), 1);
         EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kKey, "A"));
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "B"), Sz("b"));
       }},
      {"the suggested second spelling",
       "[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\LintTest=A\n"
       "HKEY_CURRENT_USER\\Software\\LintTest\\=B\n",
       nullptr,
       [&](const std::string& s, const ArdentixScriptContext* c) {
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "A", Sz("a")));
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kKey, "B", Sz("b")));
         EXPECT_EQ(::UndoReg(s.c_str(), c, 0), 1);
         EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kKey, "A"));
         EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kKey, "B"));
       }},
      {"empty name", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=1\n=x\nb=2\n", "L017",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("1"));
         EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kKey, "b"));
       }},
      {"byte-order mark", "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\LintTest]\na=1\n", "L016",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, kKey));
       }},
      {"byte-order mark before blanks",
       "\xEF\xBB\xBF [HKEY_CURRENT_USER\\Software\\LintTest]\na=1\n", "L016",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, kKey));
       }},
      {"UNINSTALL value in a root key itself", "[UNINSTALL]\nHKEY_CURRENT_USER\\=x\n", "L014",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "", "x", Sz("x")));
         EXPECT_EQ(::UndoReg(s.c_str(), c, 0), 0);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "", "x"), Sz("x"));
       }},
      {"UNINSTALL key without root", "[UNINSTALL]\nHKCU\\Software\\LintTest=\n", "L001",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::UndoReg(s.c_str(), c, 0), 0);
       }},
      {"quotes the reader removes", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=\"x\" \"y\"\n",
       "L021",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("x\" \"y"));
       }},
      {"the quote the engine strips", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=`x` \"y\"\n",
       "L022",
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("\"x\" \"y"));
       }},
      {"the suggested backquotes", "[HKEY_CURRENT_USER\\Software\\LintTest]\na=`x` `y`\n",
       nullptr,
       [&](const std::string& s, const ArdentixScriptContext* c) {
         EXPECT_EQ(::DoReg(s.c_str(), c, 0), 1);
         EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, "a"), Sz("\"x\" \"y\""));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    support::DeleteTree(HKEY_CURRENT_USER, kKey);
    const std::vector<Finding> findings = Check(row.script, Options());
    if (row.rule == nullptr) {
      EXPECT_TRUE(findings.empty()) << Messages(findings);
    } else {
      ASSERT_FALSE(findings.empty());
      EXPECT_EQ(findings[0].rule, row.rule) << Messages(findings);
      EXPECT_EQ(findings[0].severity, Severity::kError);
    }
    row.engine(Write(row.script), &context_);
  }
}

// ---------------------------------------------------------------------------------------------
// Both ways, over generated scripts run on the model machine: every lint error that says DoReg or
// UndoReg stops at an entry is a run that returns 0 there or earlier; and wherever DoReg or
// UndoReg returns 0, lint has an error at the entry it stopped at (or at its section's header,
// where the key path is read).

// Scripts from pools of the texts the engine reads otherwise than written: macros that do and do
// not expand, backslash runs, quotes, long texts, root key names right and wrong, empty key paths.
class RunGrammar {
 public:
  explicit RunGrammar(std::uint32_t seed) : random_(seed) {}

  std::string Script() {
    std::string out;
    for (int s = Pick(1, 4); s > 0; --s) {
      const bool uninstall = Pick(0, 3) == 0;
      out += "[" + (uninstall ? std::string("UNINSTALL") : Key()) + "]\n";
      for (int e = Pick(0, 4); e > 0; --e) {
        out += uninstall ? Key() + "=" + Pick(kTexts) : Pick(kNames) + "=" + Pick(kTexts);
        out += "\n";
      }
    }
    return out;
  }

 private:
  static constexpr const char* kRoots[] = {
      "HKEY_CURRENT_USER\\Software\\LintRun", "HKEY_CURRENT_USER\\Software\\LintRun",
      "HKEY_LOCAL_MACHINE\\Software\\LintRun", "HKEY_CLASSES_ROOT\\LintRun",
      "HKEY_CURRENT_USERX\\Software\\LintRun", "HKCU\\Software\\LintRun", "HKEY_CURRENT_USER",
      "HKEY_CURRENT_USER\\", "HKEY_CURRENT_USER\\\"", "HKEY_LOCAL_MACHINE\\\\Software",
      "HKEY_PERFORMANCE_DATA\\LintRun", "HKEY_DYN_DATA\\LintRun", "HKEY_USERS\\LintRun",
      "HKEY_CURRENT_CONFIG\\LintRun"};
  static constexpr const char* kPaths[] = {
      "", "", "\\K", "\\$0", "\\$0K", "\\$0\\\\K", "\\$G", "\\$*0", "\\$4", "\\$$", "\\$1",
      "\\a\\\\\\b", "\\a\\\\b", "\\\"Q\"", "\\`Q`", "\\K\\", "\\$", "\\$*"};
  static constexpr const char* kNames[] = {
      "a", "A", "b", "@", "\"@\"", "\"\"", "", "$0", "$G", "$4", "n$", "\"q", "q\"", "\\\\x",
      "$*0", "`n`"};
  static constexpr const char* kTexts[] = {
      "", "1", "dword:1", "dword:zz", "$0", "$0x", "$G", "$", "$*0", "$*G", "$4", "$$", "$1x",
      "\"$0\"", "`q`", "a\\\\\\b", "@", "dword:123456789", "\"", "a,b", "$9f.ttf", "$*"};

  template <std::size_t N>
  std::string Pick(const char* const (&pool)[N]) {
    return pool[static_cast<std::size_t>(Pick(0, static_cast<int>(N) - 1))];
  }
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Key() {
    std::string key = Pick(kRoots) + Pick(kPaths);
    switch (Pick(0, 15)) {
      case 0: key += "\\" + std::string(300, 'k'); break;           // a key name past 255
      case 1: key += "\\" + std::string(480, 'k'); break;           // a key path past 511
      case 2: key += "\\$0" + std::string(500, 'k'); break;         // past 511 once expanded
      default: break;
    }
    return key;
  }

  std::mt19937 random_;
};

// Where a run stopped: the line of the entry it returned 0 at and of its section's header.
struct RunStop {
  int section_line;
  int entry_line;
};

class LintPredictsRuns : public support::MachineTest {
 protected:
  // The names of a list the reader gives for `section` (null: the sections), up to the first
  // empty one, which ends the engine's walk.
  static std::vector<std::string> Names(const char* section, const std::string& path) {
    std::vector<char> list(regscript::kListBlockSize);
    const platform::DWORD count = platform::GetPrivateProfileString(
        section, nullptr, "", list.data(), static_cast<platform::DWORD>(list.size()), path.c_str());
    std::vector<std::string> names;
    for (const std::string& name : winrules::profile::SplitList({list.data(), count})) {
      if (name.empty()) break;
      names.push_back(name);
    }
    return names;
  }

  // The line of the first section and entry of these names, as the reader reads them.
  static RunStop LineOf(const std::vector<ardentix::lint::ScriptSection>& sections,
                        const std::string& section, const std::string& name) {
    for (const auto& read : sections) {
      if (!winrules::EqualsIgnoringCase(read.name, section)) continue;
      for (const auto& entry : read.entries) {
        if (winrules::EqualsIgnoringCase(entry.name, name)) return {read.line, entry.line};
      }
      return {read.line, read.line};
    }
    return {0, 0};
  }

  // Each entry in the engine's order, through the engine's own entry functions: where DoReg
  // (`undo`: UndoReg) stops, or nothing when it returns 1. The walk stops where the run does, so
  // it leaves the machine as the run would.
  std::optional<RunStop> Stop(const std::string& script, const std::string& path, bool undo) {
    const std::vector<ardentix::lint::ScriptSection> sections = ardentix::lint::ReadSections(script);
    const regscript::ScriptContext context{path0_.c_str(), nullptr};
    if (undo) {
      for (const std::string& name : Names(regscript::kUninstallSection, path)) {
        if (regscript::UndoScriptEntry(path.c_str(), name.c_str(), &context) == 0) {
          return LineOf(sections, regscript::kUninstallSection, name);
        }
      }
      return std::nullopt;
    }
    for (const std::string& section : Names(nullptr, path)) {
      for (const std::string& name : Names(section.c_str(), path)) {
        std::vector<char> text(regscript::kEntryTextBlockSize);
        platform::GetPrivateProfileString(section.c_str(), name.c_str(), "", text.data(),
                                          static_cast<platform::DWORD>(text.size()), path.c_str());
        if (regscript::ApplyScriptEntry(section.c_str(), name.c_str(), text.data(), &context) == 0) {
          return LineOf(sections, section, name);
        }
      }
    }
    return std::nullopt;
  }

  std::string path0_ = support::ScratchDir() + "\\";
};

TEST_F(LintPredictsRuns, ErrorsAndFailedRunsMeetBothWays) {
  // ARDENTIX_LINT_RUNS asks for more scripts than the suite's share.
  const char* asked = std::getenv("ARDENTIX_LINT_RUNS");
  const int scripts = asked != nullptr ? std::atoi(asked) : 500;
  const ArdentixScriptContext context{path0_.c_str(), nullptr};
  Options options;
  options.path0 = path0_;
  options.through_register = true;  // the context gives "$4" no value
  RunGrammar grammar(20261213);
  for (int input = 0; input < scripts && !HasFailure(); ++input) {
    const std::string script = grammar.Script();
    SCOPED_TRACE("script " + std::to_string(input) + ":\n" + script);
    const std::vector<Finding> findings = Check(script, options);
    const auto error_at = [&](int line, const char* says) {
      return std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.severity == Severity::kError && f.line == line &&
               (says == nullptr || f.message.find(says) != std::string::npos);
      });
    };
    // DoReg, then UndoReg on what it left; then the same, entry by entry, from the same start.
    const std::string path = support::ScratchDir() + "\\run.srg";
    support::FreshMachine();
    ASSERT_TRUE(support::WriteFile(path, script));
    const int results[] = {::DoReg(path.c_str(), &context, 0), ::UndoReg(path.c_str(), &context, 0)};
    support::FreshMachine();
    ASSERT_TRUE(support::WriteFile(path, script));
    for (const bool undo : {false, true}) {
      SCOPED_TRACE(undo ? "UndoReg" : "DoReg");
      const std::optional<RunStop> stop = Stop(script, path, undo);
      ASSERT_EQ(results[undo] == 0, stop.has_value()) << "the entry-by-entry walk is not the run";

      // A failed run: lint has an error where it stopped.
      if (stop) {
        EXPECT_TRUE(error_at(stop->entry_line, nullptr) ||
                    (!undo && error_at(stop->section_line, nullptr)))
            << "returned 0 at line " << stop->entry_line << "; lint said:\n" << Messages(findings);
      }
      // An error that says the run stops: it stops there or earlier.
      for (const Finding& f : findings) {
        if (f.severity != Severity::kError) continue;
        const bool entry_stops =
            f.message.find(undo ? ardentix::lint::kUndoRegFails : ardentix::lint::kDoRegFails) !=
            std::string::npos;
        const bool section_stops =
            !undo && f.message.find(ardentix::lint::kDoRegSectionFails) != std::string::npos;
        if (!entry_stops && !section_stops) continue;
        EXPECT_TRUE(stop && (section_stops ? stop->section_line : stop->entry_line) <= f.line)
            << "line " << f.line << " " << f.rule << " says the run stops there, but it "
            << (stop ? "stopped at line " + std::to_string(stop->entry_line) : "returned 1");
      }
    }
  }
}

// What lint says UndoReg leaves behind is what is left after DoReg and UndoReg: each value it
// names stays, and every other value the script wrote is gone.
TEST_F(LintAgreesWithEngine, UninstallCoverageIsWhatUndoRegLeaves) {
  const std::string script =
      "[HKEY_CLASSES_ROOT\\LintCover.Document\\shell\\open\\command]\n"  // 1
      "@=`$0x.exe` `%1`\n"                                                  // 2: removed (tree)
      "[HKEY_CURRENT_USER\\Software\\LintCover\\Own\\Deep]\n"            // 3
      "a=1\n"                                                               // 4: removed (tree)
      "[HKEY_CURRENT_USER\\Software\\LintCover\\Shared]\n"                 // 5
      "Path=$0\n"                                                           // 6: removed (value)
      "Left=1\n"                                                            // 7: stays
      "@=shared\n"                                                          // 8: stays
      "[HKEY_CURRENT_USER\\Software\\LintCover\\Other]\n"                  // 9: stays, all
      "b=1\n"
      "c=dword:2\n"
      "[UNINSTALL]\n"
      "HKEY_LOCAL_MACHINE\\Software\\Classes\\LintCover.Document=\n"
      "HKEY_CURRENT_USER\\Software\\LintCover\\Own=\n"
      "HKEY_CURRENT_USER\\Software\\LintCover\\Shared=Path\n";
  Options whole;
  whole.coverage = true;
  std::vector<int> named;
  for (const Finding& f : Check(script, whole)) {
    EXPECT_EQ(f.rule, "L024") << Messages({f});
    named.push_back(f.line);
  }
  EXPECT_EQ(named, (std::vector<int>{7, 8, 9}));

  const std::string path = Write(script);
  ASSERT_EQ(::DoReg(path.c_str(), &context_, 0), 1);
  ASSERT_EQ(::UndoReg(path.c_str(), &context_, 0), 1);
  constexpr char kShared[] = "Software\\LintCover\\Shared";
  constexpr char kOther[] = "Software\\LintCover\\Other";
  EXPECT_FALSE(support::KeyExists(platform::HKEY_CLASSES_ROOT, "LintCover.Document"));
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, "Software\\LintCover\\Own"));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kShared, "Path"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kShared, "Left"), Sz("1"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kShared, ""), Sz("shared"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kOther, "b"), Sz("1"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kOther, "c"), Dword(2));
}

// ---------------------------------------------------------------------------------------------
// Lines: lint and the trace name the line the reader took a section or entry from, whatever the
// line breaks and however the header goes on after its first ']'.

// A script whose line 1 is a comment, line 2 the section header, line 3 blank, line 4 an entry
// whose data lint reports (L009) and line 5 a section the engine passes over. The header's name
// is HKEY_CURRENT_USER\Software\LintLines in every shape.
struct LineShape {
  const char* label;
  const char* header;
};
const LineShape kHeaderShapes[] = {
    {"plain", "[HKEY_CURRENT_USER\\Software\\LintLines]"},
    {"text after the first ]", "[HKEY_CURRENT_USER\\Software\\LintLines]x]"},
    {"blanks and junk", " \t[ HKEY_CURRENT_USER\\Software\\LintLines ] junk"},
};
const struct {
  const char* label;
  const char* bytes;
} kLineBreaks[] = {{"CRLF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};

std::string ShapedScript(const LineShape& shape, const std::string& eol) {
  return "; lines" + eol + shape.header + eol + eol + "v=dword:zz" + eol + "[Notes]" + eol +
         "w=1" + eol;
}

TEST(LintLines, EveryLineBreakAndHeaderShape) {
  for (const auto& eol : kLineBreaks) {
    for (const LineShape& shape : kHeaderShapes) {
      SCOPED_TRACE(std::string(shape.label) + ", " + eol.label);
      const std::string script = ShapedScript(shape, eol.bytes);
      EXPECT_EQ(Summary(Check(script, Options())), (std::vector<std::string>{"4 L009 error"}));
      const std::vector<ardentix::lint::ScriptSection> sections =
          ardentix::lint::ReadSections(script);
      ASSERT_EQ(sections.size(), 2u);
      EXPECT_EQ(sections[0].line, 2);
      EXPECT_EQ(sections[0].name, "HKEY_CURRENT_USER\\Software\\LintLines");
      ASSERT_EQ(sections[0].entries.size(), 1u);
      EXPECT_EQ(sections[0].entries[0].line, 4);
      EXPECT_EQ(sections[1].line, 5);
    }
  }
  // Lines that no reader delivers keep their numbers too: the unclosed header is line 3.
  EXPECT_EQ(Summary(Check("\r\r[HKEY_CURRENT_USER\\Software\\X\rb=1\r", Options())),
            (std::vector<std::string>{"3 L018 warning"}));
}

// The command's trace, run as a child process on a machine of its own in a host folder.
class TraceLines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.ok()) << host_.error();
    folder_ = host_.folder();
  }

  // The "line N: ..." lines of `doreg --trace` on `script`.
  std::vector<std::string> TracedLines(const std::string& script) {
    const std::string path = folder_ + "/lines.srg";
    std::ofstream(path, std::ios::binary) << script;
    // The folder's name is mkdtemp's: no character in it needs quoting.
    const std::string command = std::string(ARDENTIX_COMMAND) + " --machine " + folder_ +
                                "/machine doreg " + path + " --trace 2>&1 </dev/null";
    FILE* const pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
      output.append(chunk, got);
    }
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::istringstream in(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("  line ", 0) == 0) lines.push_back(line.substr(2));
    }
    return lines;
  }

  // A host folder of its own, removed with everything in it when the test ends.
  emu::TemporaryMachine host_{"trace"};
  std::string folder_;
};

TEST_F(TraceLines, EveryLineBreakAndHeaderShape) {
  for (const auto& eol : kLineBreaks) {
    for (const LineShape& shape : kHeaderShapes) {
      SCOPED_TRACE(std::string(shape.label) + ", " + eol.label);
      const std::string end = eol.bytes;
      const std::string script = ShapedScript(shape, end) +
                                 "[HKEY_CURRENT_USER\\Software\\LintLines]" + end + "v=shadowed" +
                                 end + "[hkey_current_user\\software\\b]" + end + "x=1" + end +
                                 "X=2" + end;
      // The repeated section is listed twice and read from its first header both times; the
      // repeated key gives the first one's text, from the first one's line.
      EXPECT_EQ(TracedLines(script), (std::vector<std::string>{
                                         "line 4: v=dword:zz",
                                         "line 5: [Notes] passed over (no root key)",
                                         "line 4: v=dword:zz",
                                         "line 10: x=1",
                                         "line 10: X=1",
                                     }));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// One reader: for INI-ish bytes drawn at random, the sections, entries and texts that lint reads,
// with their lines, are what the model machine's GetPrivateProfileString gives for the section
// list, each key list and each value; the trace's line lookups land on the same lines.

// Random script bytes from a small grammar: headers of a few shapes, entries, bare lines,
// comments, blanks, NULs and stray bytes, names from a small pool in random case so that names
// repeat, and a line break of any kind (or none) after each line.
class ScriptGrammar {
 public:
  explicit ScriptGrammar(std::uint32_t seed) : random_(seed) {}

  std::string Script() {
    std::string out;
    const int lines = Pick(0, 24);
    for (int i = 0; i < lines; ++i) {
      out += Blanks();
      switch (Pick(0, 11)) {
        case 0: case 1: case 2:
          out += "[" + Blanks() + Name() + Blanks() + Pick({"]", "]", "]x]", "] junk", "", "]]"});
          break;
        case 3:
          out += Pick({"[]", "[ ]", "[", "[]x]"});
          break;
        case 4: case 5: case 6: case 7:
          out += Name() + Blanks() + "=" + Blanks() + Text() + Blanks();
          break;
        case 8:
          out += "=" + Text();
          break;
        case 9:
          out += Pick({";", "; c=1", ";[x]", "#k=1"});
          break;
        case 10:
          out += Name();
          break;
        default:
          out += Bytes();
          break;
      }
      if (Pick(0, 15) == 0) out += std::string(1, '\0') + Pick({"", "[X]", "k=v"});
      if (i + 1 < lines || Pick(0, 1) == 0) out += Pick({"\r\n", "\n", "\r", "\n\r", "\r\r\n"});
    }
    return out;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Pick(0, static_cast<int>(choices.size()) - 1));
  }
  std::string Blanks() { return Pick({"", "", "", " ", "\t", "  \t"}); }
  std::string Name() {
    std::string name = Pick({"a", "b", "K", "HKEY_CURRENT_USER\\S", "UNINSTALL", "x y", "\"q\"",
                             "\xC4\xE5", "a]b", "[n"});
    for (char& c : name) {
      if (Pick(0, 2) == 0) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return name;
  }
  std::string Text() {
    return Pick({"", "v", "'v'", "\"v\"", "\"v'", "'", "\"", "a=b", "$0x", "dword:1", " x ",
                 "\"\"\""});
  }
  std::string Bytes() {
    std::string bytes;
    for (int n = Pick(1, 6); n > 0; --n) bytes += static_cast<char>(Pick(1, 255));
    return bytes;
  }

  std::mt19937 random_;
};

// The bytes of the input's lines as a plain splitter sees them: CRLF, LF and CR end a line.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      line += bytes[i];
      continue;
    }
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class OneReader : public support::MachineTest {};

TEST_F(OneReader, LintAndTraceSeeWhatTheReaderReturns) {
  constexpr int kInputs = 3000;
  constexpr platform::DWORD kBuffer = 8192;
  ScriptGrammar grammar(20261212);
  for (int input = 0; input < kInputs; ++input) {
    const std::string script = grammar.Script();
    SCOPED_TRACE("input " + std::to_string(input) + ": " + support::Show(script));
    // A new name each time, so that no cached copy of an earlier input is read.
    const std::string path = support::ScratchDir() + "\\reader" + std::to_string(input) + ".ini";
    ASSERT_TRUE(support::WriteFile(path, script));
    const std::vector<ardentix::lint::ScriptSection> sections = ardentix::lint::ReadSections(script);
    const winrules::profile::Document doc = winrules::profile::Parse(script);
    const std::vector<std::string> raw_lines = SplitLines(script);
    std::vector<char> buffer(kBuffer);

    // The section list: lint's sections with a name, in file order, repeats and all.
    platform::DWORD count =
        platform::GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), kBuffer, path.c_str());
    std::vector<std::string> lint_names;
    for (const auto& section : sections) {
      if (!section.name.empty()) lint_names.push_back(section.name);
    }
    ASSERT_EQ(winrules::profile::SplitList(std::string_view(buffer.data(), count)), lint_names);

    for (std::size_t s = 0; s < sections.size(); ++s) {
      const auto& section = sections[s];
      // Each header's line holds a '[' first and the name in it.
      ASSERT_GE(section.line, 1);
      ASSERT_LE(static_cast<std::size_t>(section.line), raw_lines.size());
      const std::string& header = raw_lines[section.line - 1];
      const std::size_t open = header.find_first_not_of(" \t");
      ASSERT_NE(open, std::string::npos);
      EXPECT_EQ(header[open], '[');
      EXPECT_NE(header.find(section.name, open + 1), std::string::npos);
      if (s > 0) {
        EXPECT_GT(section.line, sections[s - 1].line);
      }
      const int next = s + 1 < sections.size() ? sections[s + 1].line
                                               : static_cast<int>(raw_lines.size()) + 1;
      for (const auto& entry : section.entries) {
        ASSERT_GT(entry.line, section.line);
        ASSERT_LT(entry.line, next);
        const std::string& line = raw_lines[entry.line - 1];
        const std::size_t start = line.find_first_not_of(" \t");
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(line.compare(start, entry.name.size(), entry.name), 0);
        EXPECT_EQ(line.find_first_not_of(" \t", start + entry.name.size()),
                  line.find('=', start + entry.name.size()));
      }

      // Only the first section of a name is read.
      if (section.name.empty()) continue;
      bool first = true;
      for (std::size_t t = 0; t < s; ++t) {
        if (winrules::EqualsIgnoringCase(sections[t].name, section.name)) first = false;
      }
      if (!first) continue;
      SCOPED_TRACE("section " + support::Show(section.name));
      count = platform::GetPrivateProfileString(section.name.c_str(), nullptr, "", buffer.data(),
                                                kBuffer, path.c_str());
      const std::vector<std::string> keys =
          winrules::profile::SplitList(std::string_view(buffer.data(), count));
      ASSERT_EQ(keys.size(), section.entries.size());
      const winrules::profile::Section* traced = winrules::profile::FindSection(doc, section.name);
      ASSERT_NE(traced, nullptr);
      EXPECT_EQ(traced->line, section.line);
      for (std::size_t e = 0; e < keys.size(); ++e) {
        const auto& entry = section.entries[e];
        EXPECT_EQ(keys[e], entry.name);
        // The value of a repeated key is the first one's, on the first one's line.
        std::size_t f = 0;
        while (!winrules::EqualsIgnoringCase(section.entries[f].name, entry.name)) ++f;
        count = platform::GetPrivateProfileString(section.name.c_str(), entry.name.c_str(),
                                                  "\x01", buffer.data(), kBuffer, path.c_str());
        EXPECT_EQ(std::string(buffer.data(), count), section.entries[f].value);
        const winrules::profile::Entry* found = winrules::profile::FindKey(*traced, entry.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->line, section.entries[f].line);
      }
    }
    ASSERT_TRUE(support::DeleteFile(path));  // a folder of thousands is slow to search
    if (HasFailure()) return;
  }
}

}  // namespace
