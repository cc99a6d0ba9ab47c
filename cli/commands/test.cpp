// test: plays setup scenarios (cli/scenario.h) on fresh temporary machines, each step an export
// called through the library's table (cli/exports.h), and checks what each step left: the
// registry (inline or against a golden .reg file), files, INI entries, message boxes, fonts, and
// whether the machine is back to how it started. One line per scenario, a diff for each failed
// expectation; --json, --junit and --update report and keep the same facts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/commands/reg.h"
#include "cli/commands/test_outcome.h"
#include "cli/envelope.h"
#include "cli/key_index.h"
#include "cli/exports.h"
#include "cli/report.h"
#include "cli/scenario.h"
#include "cli/status.h"
#include "cli/system.h"
#include "cli/test_machine.h"
#include "platform/platform.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

namespace {

using winrules::regfile::Key;
using winrules::regfile::Value;

// The lines of `text` (split at CRLF, LF or CR), empty ones dropped, each decoded for display.
std::vector<std::string> DisplayLines(const std::string& text) {
  // Lines are gathered into this buffer until a line end, then passed through DisplayBytes before
  // they are stored.
  std::vector<std::string> lines;
  std::string line;
  // The loop runs to text.size() inclusive so that a last line with no line end is still flushed.
  // A CRLF ends a line at the CR and leaves an empty line at the LF, which the empty check drops.
  // So "a\r\nb" gives "a" and "b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (!line.empty()) lines.push_back(DisplayBytes(line));
      line.clear();
    } else {
      line += text[i];
    }
  }
  return lines;
}

// A line diff (longest common subsequence): "  " both, "- " expected only, "+ " actual only.
std::vector<std::string> LineDiff(const std::vector<std::string>& expected,
                                  const std::vector<std::string>& actual) {
  const std::size_t n = expected.size();
  const std::size_t m = actual.size();
  // common[i][j] is the length of the longest common subsequence of expected from i on and actual
  // from j on. The extra row and column stay 0 for the empty tails; the table takes (n + 1) * (m +
  // 1) entries.
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  // i-- > 0 runs i from n - 1 down to 0 and stops without wrapping the unsigned index. The table
  // is filled from the ends so that every cell it reads is already set.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1
                                              : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  std::size_t j = 0;
  // The walk takes a shared line when both heads are equal. Otherwise it drops the expected line
  // while that loses no common length, so on a tie the "- " comes before the "+ ". Testing j == m
  // first keeps common[i][j + 1] from being read past its row. Example: expected {a, b} and actual
  // {a, c} give "  a", "- b", "+ c".
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      lines.push_back("  " + expected[i++]);
      ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      lines.push_back("- " + expected[i++]);
    } else {
      lines.push_back("+ " + actual[j++]);
    }
  }
  return lines;
}

// Keys as REGEDIT4 lines, without the file's header.
std::vector<std::string> RegLines(const std::vector<Key>& keys) {
  std::vector<std::string> lines = DisplayLines(winrules::regfile::Format(keys));
  // The REGEDIT4 header line is dropped, so diff lines hold only keys and values and a header
  // never shows as a common line.
  if (!lines.empty() && lines.front() == "REGEDIT4") lines.erase(lines.begin());
  return lines;
}

// Whether `path` is `top` or lies below it (a key or a machine path).
bool IsWithin(const std::string& path, const std::string& top) {
  // Trailing backslashes are trimmed from top, and the character after the prefix must be a
  // backslash. So top "C:\TRANS\" takes in "C:\TRANS\A.DLL" and "c:\trans", but not "C:\TRANSFER".
  std::string prefix = top;
  while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  return winrules::StartsWithIgnoringCase(path, prefix) &&
         (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// The dialog results IDOK (1), IDCANCEL (2) and IDRETRY (4) become lower-case words for diff
// lines; any other button stays a number.
std::string ButtonWord(int button) {
  switch (button) {
    case 1:
      return "ok";
    case 2:
      return "cancel";
    case 4:
      return "retry";
    default:
      return std::to_string(button);
  }
}

// A registry snapshot as a golden file compares it: each key's values by name, case aside.
using Normal = std::vector<std::pair<std::string, std::vector<std::string>>>;
Normal Normalized(const std::vector<Key>& keys) {
  Normal normal;
  for (const Key& key : keys) {
    std::vector<std::string> values;
    // A deletion entry is marked "-". A golden [-key] then equals only a key that CheckGolden
    // records as missing, and never an existing key with no values.
    if (key.is_delete) values.push_back("-");
    for (const Value& value : key.values) {
      if (value.is_delete) continue;
      // NUL bytes keep name, type and data apart. Only the name is lowered, so data must match
      // case for case.
      values.push_back(winrules::AsciiLowered(value.name) + '\0' + std::to_string(value.type) +
                       '\0' + value.data);
    }
    std::sort(values.begin(), values.end());
    normal.emplace_back(winrules::AsciiLowered(key.path), std::move(values));
  }
  // Keys and their values are both sorted, so neither the order nor the case of names makes two
  // snapshots differ.
  std::sort(normal.begin(), normal.end());
  return normal;
}

// Plays one scenario on its own TestMachine and writes into the caller's Outcome. It records an
// error when the machine cannot be set up, or else one Failure for each expectation a step did not
// meet. The scenario and the outcome are held by reference and must outlive the run.
class ScenarioRun {
 public:
  ScenarioRun(const Scenario& scenario, bool update, Outcome* outcome)
      : scenario_(scenario), update_(update), outcome_(*outcome) {}

  void Run() {
    std::string error;
    // A machine that does not start leaves only outcome_.error set. RunTestCommand then counts the
    // scenario as one that could not run.
    if (!machine_.Start(scenario_, &error)) {
      outcome_.error = error;
      return;
    }
    // Folders are read before any use of On, which needs them to expand {windows}, {system},
    // {temp} and {fonts}.
    folders_ = machine_.Folders();
    if (!PutStartingFiles()) return;
    // The starting snapshots are taken after the scenario's own files and INI entries are in
    // place. clean = true therefore measures only what the steps changed.
    start_registry_ = machine_.Registry();
    start_files_ = machine_.Files();
    const Exports* exports = LibraryExports();
    if (exports == nullptr) {
      outcome_.error = "the library cannot be used";
      return;
    }
    SetDisplayCodePage(scenario_.machine.code_page);
    // Every step runs even after earlier ones fail. A step is counted as soon as it starts.
    for (const Step& step : scenario_.steps) {
      ++outcome_.steps;
      RunStep(*exports, step);
    }
  }

 private:
  void Fail(const Step& step, std::string expectation, std::vector<std::string> diff = {}) {
    outcome_.failures.push_back({step.label, std::move(expectation), std::move(diff)});
  }

  // A path of the scenario on this machine: {windows}, {system}, {temp} and {fonts} stand for its
  // folders.
  std::string On(const std::string& path) const { return ExpandFolders(path, folders_); }

  // The files and INI entries the scenario puts on its starting machine.
  bool PutStartingFiles() {
    for (const StartFile& file : scenario_.machine.files) {
      // Each file goes to its expanded path; the first one that cannot be put stops the run before
      // any step.
      if (!machine_.PutFile(On(file.path), file.bytes)) {
        outcome_.error = "cannot put " + DisplayBytes(On(file.path)) + " on the machine";
        return false;
      }
    }
    for (const StartIni& ini : scenario_.machine.ini) {
      // WritePrivateProfileString returns 0 on failure, which stops the run like a file that could
      // not be put.
      if (platform::WritePrivateProfileString(ini.section.c_str(), ini.key.c_str(),
                                              ini.value.c_str(), On(ini.file).c_str()) == 0) {
        outcome_.error = "cannot write [" + DisplayBytes(ini.section) + "] " +
                         DisplayBytes(ini.key) + " into " + DisplayBytes(On(ini.file));
        return false;
      }
    }
    return true;
  }

  // Calls the step's export; its result, and the path it wrote where it writes one.
  int Call(const Exports& exports, const Step& step, std::string* written) {
    // The buffer is zeroed, so an export that writes no path leaves `written` empty.
    char path[ARDENTIX_PATH_SIZE] = {};
    const std::string script = On(step.script), path0 = On(step.path0), path4 = On(step.path4),
                      folder = On(step.folder), list = On(step.list), source = On(step.source),
                      file = On(step.path);
    // The context holds pointers into path0 and path4, which live until Call returns.
    const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
    int result = 0;
    // The export is chosen by the step's name. An unknown name calls nothing, returns 0 and writes
    // no path.
    if (step.call == "DoReg") {
      result = exports.DoReg(script.c_str(), &context, step.flag);
    } else if (step.call == "UndoReg") {
      result = exports.UndoReg(script.c_str(), &context, step.flag);
    } else if (step.call == "RegisterFolvan") {
      result = exports.RegisterFolvan(folder.c_str());
    } else if (step.call == "UnregisterFolvan") {
      result = exports.UnregisterFolvan(folder.c_str());
    } else if (step.call == "CheckApplicationsActive") {
      result = exports.CheckApplicationsActive();
    } else if (step.call == "InstallOfficeSupport") {
      // Without a source in the step the export gets a null pointer, not an empty path.
      result = exports.InstallOfficeSupport(step.has_source ? source.c_str() : nullptr);
    } else if (step.call == "Internal007") {
      result = exports.Internal007(list.c_str(), step.substitutes_only ? 1 : 0);
    } else if (step.call == "Internal010") {
      result = exports.Internal010();
    } else if (step.call == "Internal012") {
      result = exports.Internal012(folder.c_str(), file.c_str());
    } else if (step.call == "Internal015") {
      result = exports.Internal015(path);
    } else if (step.call == "GetFolder") {
      result = exports.GetFolder(static_cast<unsigned char>(step.code), path);
    }
    *written = std::string(path, strnlen(path, sizeof path));
    return result;
  }

  void RunStep(const Exports& exports, const Step& step) {
    // Windows are opened before the answers are queued and before the call, so the export can see
    // them.
    for (const std::string& window : step.running) machine_.OpenWindow(window);
    std::string written;
    // The answers the step's message boxes get; a box past them is answered Cancel.
    if (!machine_.Answer(step.answers)) {
      Fail(step, "answers it can use");
      return;
    }
    // The event list is cleared before the call and taken right after it. events then holds only
    // this call's records, and the next step starts from an empty list.
    Report().events = Json::array();
    const int result = Call(exports, step, &written);
    const std::vector<BoxSeen> boxes = machine_.BoxesShown();
    Json events = std::move(Report().events);
    Report().events = Json::array();
    // The result is checked only when the scenario gives one.
    if (step.result && result != *step.result) {
      std::vector<std::string> diff = {"- result " + std::to_string(*step.result),
                                       "+ result " + std::to_string(result)};
      // The engine's last records of the call: where it stopped, or what it did last.
      constexpr std::size_t kLastEvents = 8;
      // Only the last 8 records are listed. With 11 records, skipped is 3 and records 3 to 10
      // follow a line saying 3 earlier records were left out.
      const std::size_t skipped = events.size() > kLastEvents ? events.size() - kLastEvents : 0;
      if (skipped != 0)
        diff.push_back("  (" + Plural(skipped, "earlier record", "earlier records") +
                       " of the call)");
      for (std::size_t i = skipped; i < events.size(); ++i) {
        diff.push_back("  " + events[i].get<std::string>());
      }
      Fail(step, "returns " + std::to_string(*step.result), std::move(diff));
    }
    // Windows paths: their case aside.
    if (step.output && !winrules::EqualsIgnoringCase(written, On(*step.output))) {
      Fail(step, "writes the path " + QuotedText(On(*step.output)),
           {"- " + QuotedText(On(*step.output)), "+ " + QuotedText(written)});
    }
    // Each check adds its own failures independently, so one step can report several unmet
    // expectations.
    CheckRegistry(step);
    if (step.golden) CheckGolden(step, *step.golden);
    CheckFiles(step);
    CheckIni(step);
    if (step.boxes) CheckBoxes(step, boxes);
    CheckFonts(step);
    if (step.clean) CheckClean(step);
  }

  void CheckRegistry(const Step& step) {
    // An empty list returns before the registry snapshot is taken.
    if (step.registry.empty()) return;
    const std::vector<Key> now = machine_.Registry();
    for (const ExpectedKey& expected : step.registry) {
      const Key* actual = FindKey(now, expected.path);
      const std::string shown = DisplayBytes(expected.path);
      // A key expected absent but present fails with all of its lines marked "+ ".
      if (expected.absent) {
        if (actual != nullptr) {
          Fail(step, "no key " + shown, LineDiff({}, RegLines({*actual})));
        }
        continue;
      }
      // wanted and seen are built as keys only to print the two sides of the diff.
      Key wanted{expected.path, false, {}};
      Key seen{expected.path, false, {}};
      std::vector<std::string> differing;  // the names of the values not as expected
      for (const ExpectedValue& value : expected.values) {
        const Value* found = FindValue(actual, value.name);
        // A text may start with a folder of the machine's, as a path does.
        const std::string data = value.type == 1 || value.type == 2 ? On(value.data) : value.data;
        // Values expected absent stay out of wanted, so the "- " side lists only the values meant
        // to be there.
        if (!value.absent) wanted.values.push_back({value.name, value.type, data, false});
        if (found != nullptr) seen.values.push_back(*found);
        // A match needs the same type and byte-for-byte data; the name is found by FindValue.
        const bool as_expected = value.absent ? found == nullptr
                                              : found != nullptr && found->type == value.type &&
                                                    found->data == data;
        if (!as_expected) differing.push_back(ValueName(value.name));
      }
      // With exact, every value of the key that the scenario does not list is also a difference.
      if (expected.exact && actual != nullptr) {
        // The values not listed follow those that are, so the diff lines up.
        for (const Value& value : actual->values) {
          const bool listed = std::any_of(
              wanted.values.begin(), wanted.values.end(), [&](const Value& listed_value) {
                return winrules::EqualsIgnoringCase(listed_value.name, value.name);
              });
          if (listed) continue;
          differing.push_back(ValueName(value.name));
          seen.values.push_back(value);
        }
      }
      if (actual == nullptr || !differing.empty()) {
        std::string names;
        for (const std::string& name : differing) names += (names.empty() ? "" : ", ") + name;
        // The message names the differing values, e.g. "the values Path, Mode (and no other) in
        // ...". A missing key is named instead, and its diff is all "- " lines.
        const std::string what =
            actual == nullptr ? "the key " + shown
                              : (differing.size() == 1 ? "the value " : "the values ") + names +
                                    (expected.exact ? " (and no other)" : "") + " in " + shown;
        Fail(step, what,
             LineDiff(RegLines({wanted}),
                      actual != nullptr ? RegLines({seen}) : std::vector<std::string>{}));
      }
    }
  }

  void CheckGolden(const Step& step, const Golden& golden) {
    // A golden file holds the model machine's names. On another system the check is listed as not
    // done here rather than failed.
    if (!machine_.NamesAsModel()) {
      outcome_.unchecked.push_back(step.label + ": the registry as in " + golden.resolved +
                                   " (a golden file records the model machine, and this system "
                                   "names its folders and short names otherwise)");
      return;
    }
    const std::vector<Key> now = machine_.Registry();
    // The registry as the golden file would hold it: the keys it names, and all below its
    // subtrees.
    std::vector<Key> actual;
    // Each key the golden file names is taken under the golden spelling of its path with its
    // current values. A key absent from the machine is taken as a deletion, matching a golden
    // [-key].
    for (const Key& key : golden.keys) {
      if (const Key* found = FindKey(now, key.path)) {
        actual.push_back({key.path, false, found->values});
      } else {
        actual.push_back({key.path, true, {}});
      }
    }
    // Keys under a golden subtree that the golden file does not name are added, so a new key there
    // shows as a difference.
    for (const Key& key : now) {
      const bool below =
          std::any_of(golden.subtrees.begin(), golden.subtrees.end(),
                      [&](const std::string& top) { return IsWithin(key.path, top); });
      if (below && FindKey(golden.keys, key.path) == nullptr) actual.push_back(key);
    }
    // A missing golden file never passes. With --update it is written; without it the step fails
    // against an empty expectation.
    if (!golden.missing && Normalized(golden.keys) == Normalized(actual)) return;
    if (update_) {
      // With --update the file is rewritten from the current registry and listed as updated, and
      // the step does not fail.
      std::ofstream out(golden.resolved, std::ios::binary | std::ios::trunc);
      out << winrules::regfile::Format(actual);
      out.close();
      // The stream is checked after close so that a failed flush also counts as a failure.
      if (!out) {
        Fail(step, "the golden file " + golden.resolved + " written", {});
        return;
      }
      outcome_.updated.push_back(golden.resolved);
      return;
    }
    Fail(step, "the registry as in " + golden.resolved,
         LineDiff(RegLines(golden.keys), RegLines(actual)));
  }

  void CheckFiles(const Step& step) {
    for (const ExpectedFile& expected : step.files) {
      const std::string path = On(expected.path);
      const std::string shown = DisplayBytes(path);
      const std::optional<std::string> bytes = ReadMachineFile(path);
      if (expected.absent) {
        // A folder at the path also breaks an "absent" expectation.
        if (bytes || IsFolder(path)) {
          Fail(step, "no file " + shown,
               {"+ " + shown +
                (bytes ? " (" + Plural(bytes->size(), "byte", "bytes") + ")" : " (a folder)")});
        }
        continue;
      }
      if (!bytes) {
        Fail(step, "the file " + shown, {"- " + shown});
        continue;
      }
      // Bytes, SHA-256 and size are checked independently, so one wrong file can give up to three
      // failures.
      if (expected.bytes && *bytes != *expected.bytes) {
        Fail(step, "the bytes of " + shown,
             LineDiff(DisplayLines(*expected.bytes), DisplayLines(*bytes)));
      }
      if (expected.sha256 && Sha256Hex(*bytes) != *expected.sha256) {
        Fail(step, "the SHA-256 of " + shown,
             {"- sha256 " + *expected.sha256, "+ sha256 " + Sha256Hex(*bytes)});
      }
      if (expected.size && bytes->size() != *expected.size) {
        Fail(step, "the size of " + shown,
             {"- " + Plural(*expected.size, "byte", "bytes"),
              "+ " + Plural(bytes->size(), "byte", "bytes")});
      }
    }
  }

  void CheckIni(const Step& step) {
    // The default starts with a control byte so that an entry set to an empty text is told apart
    // from an absent one.
    static constexpr char kNone[] = "\x01(absent)";
    for (const ExpectedIni& expected : step.ini) {
      // The 64 KiB buffer bounds the value read; a longer value comes back cut short.
      std::vector<char> value(65536);
      platform::GetPrivateProfileString(expected.section.c_str(), expected.key.c_str(), kNone,
                                        value.data(), static_cast<platform::DWORD>(value.size()),
                                        On(expected.file).c_str());
      const std::string actual = value.data();
      const std::optional<std::string> seen =
          actual == kNone ? std::nullopt : std::optional<std::string>(actual);
      // An expected value of nullopt means the entry must be absent, and it matches only the
      // sentinel.
      if (seen == expected.value) continue;
      const std::string entry =
          "[" + DisplayBytes(expected.section) + "] " + DisplayBytes(expected.key);
      const auto line = [&](const std::optional<std::string>& text) {
        return entry + (text ? "=" + DisplayBytes(*text) : " absent");
      };
      Fail(step, entry + " in " + DisplayBytes(On(expected.file)),
           {"- " + line(expected.value), "+ " + line(seen)});
    }
  }

  void CheckBoxes(const Step& step, const std::vector<BoxSeen>& shown) {
    const auto text = [](const std::string& bytes) {
      return winrules::codepage::ToUtf8(bytes, winrules::codepage::kMessageCodePage);
    };
    // The count must match first. Then each box in order must contain the expected text and
    // caption as substrings, after both are decoded to UTF-8. An empty expected caption matches
    // any caption, and an answer of 0 matches any button.
    bool met = shown.size() == step.boxes->size();
    for (std::size_t i = 0; met && i < shown.size(); ++i) {
      const ExpectedBox& expected = (*step.boxes)[i];
      met = text(shown[i].text).find(expected.text) != std::string::npos &&
            text(shown[i].caption).find(expected.caption) != std::string::npos &&
            (expected.answer == 0 || expected.answer == shown[i].answer);
    }
    // On any mismatch the whole list is shown, every expected box as "- " and then every seen box
    // as "+ ", rather than a line diff.
    if (met) return;
    std::vector<std::string> wanted;
    for (const ExpectedBox& box : *step.boxes) {
      wanted.push_back("box " + (box.caption.empty() ? "" : "\"" + box.caption + "\" ") +
                       "with \"" + box.text + "\"" +
                       (box.answer != 0 ? " -> " + ButtonWord(box.answer) : ""));
    }
    std::vector<std::string> seen;
    for (const BoxSeen& box : shown) {
      seen.push_back("box \"" + text(box.caption) + "\": \"" + text(box.text) + "\" -> " +
                     ButtonWord(box.answer));
    }
    std::vector<std::string> diff;
    for (const std::string& line : wanted) diff.push_back("- " + line);
    for (const std::string& line : seen) diff.push_back("+ " + line);
    Fail(step, Plural(step.boxes->size(), "message box", "message boxes") + " shown",
         std::move(diff));
  }

  void CheckFonts(const Step& step) {
    if (step.fonts.empty()) return;
    // A system with no record of loaded fonts lists the check as not done here.
    const std::optional<std::vector<std::string>> loaded = machine_.FontsLoaded();
    if (!loaded) {
      outcome_.unchecked.push_back(step.label + ": the fonts loaded (this system keeps no record "
                                   "of them)");
      return;
    }
    for (const std::string& font : step.fonts) {
      // A loaded path matches when it equals the font or ends in a backslash and the font, case
      // aside. So "ARIAL.TTF" matches "C:\WINDOWS\FONTS\arial.ttf" but not "C:\X\MYARIAL.TTF".
      const bool found = std::any_of(loaded->begin(), loaded->end(), [&](const std::string& at) {
        return winrules::EqualsIgnoringCase(at, font) ||
               (at.size() > font.size() &&
                winrules::EqualsIgnoringCase(at.substr(at.size() - font.size()), font) &&
                at[at.size() - font.size() - 1] == '\\');
      });
      if (found) continue;
      std::vector<std::string> diff = {"- " + DisplayBytes(font)};
      for (const std::string& at : *loaded) diff.push_back("+ " + DisplayBytes(at));
      Fail(step, "the font " + DisplayBytes(font) + " loaded", std::move(diff));
    }
  }

  // The machine as it started, but for what `except` names (keys, or files and folders).
  void CheckClean(const Step& step) {
    // Each except entry is expanded before the test, so "{windows}\WIN.INI" excludes that file and
    // anything below it.
    const auto kept = [&](const std::string& path) {
      return std::any_of(step.except.begin(), step.except.end(),
                         [&](const std::string& top) { return IsWithin(path, On(top)); });
    };
    // The lambdas take their arguments by value and filter the copies, leaving the starting
    // snapshots untouched for later steps.
    const auto registry = [&](std::vector<Key> keys) {
      std::erase_if(keys, [&](const Key& key) { return kept(key.path); });
      return keys;
    };
    const auto files = [&](FileTree tree) {
      std::erase_if(tree, [&](const auto& entry) { return kept(entry.first); });
      return tree;
    };
    const std::vector<Key> before = registry(start_registry_);
    const std::vector<Key> after = registry(machine_.Registry());
    const FileTree files_before = files(start_files_);
    const FileTree files_after = files(machine_.Files());
    std::vector<std::string> diff;
    // Registry changes and file changes all appear as "+ " lines; a step that changed nothing
    // outside except passes.
    if (CountChanges(before, after).Any()) {
      for (const std::string& line : DisplayLines(DescribeChanges(before, after))) {
        diff.push_back("+ " + line);
      }
    }
    for (const FileChange& change : FileChanges(files_before, files_after)) {
      diff.push_back("+ " + change.change + " " + DisplayBytes(change.path));
    }
    if (!diff.empty()) Fail(step, "the machine as it started (clean = true)", std::move(diff));
  }

  const Scenario& scenario_;
  bool update_;
  Outcome& outcome_;
  TestMachine machine_;
  // folders_ is filled in Run and read by On; start_registry_ and start_files_ are the state
  // CheckClean compares against.
  MachineFolders folders_;
  std::vector<Key> start_registry_;
  FileTree start_files_;
};

}  // namespace

int RunTestCommand(const CommandCall& call) {
  const ParsedArguments& args = call.args;
  const bool update = args.Has("--update");
  const std::optional<std::string> filter = args.Value("--filter");
  std::vector<std::pair<std::string, std::string>> errors;
  // With no operands the current folder is searched.
  const std::vector<std::string> files =
      ScenarioFiles(args.operands.empty() ? std::vector<std::string>{"."} : args.operands, &errors);
  std::vector<Outcome> outcomes;
  std::vector<std::pair<std::size_t, Scenario>> scenarios;  // to play, with their outcome's index
  // Paths that could not be listed come first as outcomes that could not run.
  for (const auto& [path, why] : errors) {
    Outcome outcome;
    outcome.name = outcome.file = path;
    outcome.error = path + ": " + why;
    outcomes.push_back(std::move(outcome));
  }
  for (const std::string& file : files) {
    Outcome outcome;
    outcome.file = file;
    outcome.name = file;
    std::string error;
    // ReadScenario is given the update flag, so with --update a missing golden file does not stop
    // the scenario.
    const std::optional<Scenario> scenario = ReadScenario(file, update, &error);
    if (!scenario) {
      outcome.error = error;
      outcomes.push_back(std::move(outcome));
      continue;
    }
    outcome.name = scenario->name;
    // The filter is a case-insensitive substring of the scenario's name. A scenario it leaves out
    // gets no outcome, while files that could not be read are still reported.
    if (filter && winrules::AsciiLowered(scenario->name).find(winrules::AsciiLowered(*filter)) ==
                      std::string::npos) {
      continue;
    }
    // The index is that of the outcome just pushed, so it pairs each scenario with its own
    // outcome.
    outcomes.push_back(std::move(outcome));
    scenarios.emplace_back(outcomes.size() - 1, std::move(*scenario));
  }
  std::vector<Play> plays;
  // Pointers into outcomes are taken only after every push_back, so no later growth of the vector
  // can move them.
  for (const auto& [index, scenario] : scenarios) plays.push_back({&scenario, &outcomes[index]});
  PlayScenarios(plays, [update](const Play& play) {
    // The timing covers machine setup and every step of the one scenario.
    const auto started = std::chrono::steady_clock::now();
    ScenarioRun(*play.scenario, update, play.outcome).Run();
    play.outcome->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  });

  // With --json the lines go into the report's messages instead.
  CapturedOutput captured(Report().wanted);
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t broken = 0;
  Json list = Json::array();
  for (const Outcome& outcome : outcomes) {
    list.push_back(OutcomeJson(outcome));
    // A scenario that could not run prints only its error line and counts as broken.
    if (!outcome.error.empty()) {
      ++broken;
      std::cout << Coloured("31", "ERROR") << " " << outcome.error << "\n";
      continue;
    }
    const std::string where =
        " (" + outcome.file + ", " + Plural(outcome.steps, "step", "steps") + ")";
    if (outcome.passed()) {
      ++passed;
      std::cout << Coloured("32", "PASS") << "  " << outcome.name << where << "\n";
    } else {
      ++failed;
      std::cout << Coloured("31", "FAIL") << "  " << outcome.name << where << "\n";
      for (const Failure& failure : outcome.failures) std::cout << "  " << FailureText(failure);
    }
    for (const std::string& what : outcome.unchecked) {
      std::cout << "  not checked here: " << what << "\n";
    }
    for (const std::string& golden : outcome.updated) {
      std::cout << "  updated " << golden << "\n";
    }
  }
  // "Nothing to run" is reported and, below, ends with the failed status.
  if (outcomes.empty()) {
    std::cout << "no scenario to run" << (filter ? " matches --filter " + *filter : "") << "\n";
  }
  std::cout << passed << " passed, " << failed << " failed, " << broken << " could not run\n";
  captured.Stop();
  if (Report().wanted) Report().messages = JsonLines(captured.text());
  Report().result = {
      {"scenarios", std::move(list)}, {"passed", passed}, {"failed", failed}, {"errors", broken}};
  // A JUnit report that cannot be written takes precedence over every other status.
  if (const std::optional<std::string> junit = args.Value("--junit");
      junit && !WriteJunit(*junit, outcomes)) {
    return Complain("cannot write the JUnit report " + *junit, kExitMachine);
  }
  // Scenarios that could not run outrank failures. An empty run exits as failed, not as success.
  if (broken != 0) return kExitMachine;
  return failed != 0 || outcomes.empty() ? kExitFailed : kExitSuccess;
}

}  // namespace ardentix::cli
