// log: reads an install log that the library wrote on some machine (ARDENTIX_LOG) and prints it
// for a support engineer: the failures first, each with the entry that failed and, when the
// script is at hand, that entry's line in it; then every call in order with its lines.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/log_reader.h"
#include "cli/status.h"
#include "common/install_log.h"
#include "winrules/codepage.h"
#include "winrules/profile.h"

namespace ardentix::cli {
namespace {

// Reads NAME=VALUE fields, unescaping quoted texts with the log's own escapes.
std::map<std::string, std::string> ReadFields(const std::string& rest) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    std::size_t name_end = at;
    while (name_end < rest.size() && rest[name_end] != '=' && rest[name_end] != ' ') ++name_end;
    const std::string name = rest.substr(at, name_end - at);
    if (name_end >= rest.size() || rest[name_end] != '=') {
      at = name_end;  // a bare word
      continue;
    }
    at = name_end + 1;
    std::string value;
    if (at < rest.size() && rest[at] == '"') {
      for (++at; at < rest.size() && rest[at] != '"'; ++at) {
        if (rest[at] != '\\' || at + 1 >= rest.size()) {
          value += rest[at];
          continue;
        }
        const char letter = rest[++at];
        bool known = false;
        for (const installlog::Escape& escape : installlog::kEscapes) {
          if (escape.letter == letter) {
            value += escape.raw;
            known = true;
          }
        }
        if (!known && letter == 'x' && at + 2 < rest.size()) {
          value += static_cast<char>(std::strtol(rest.substr(at + 1, 2).c_str(), nullptr, 16));
          at += 2;
        }
      }
      // Past the closing quote; a line cut short inside the text has none.
      if (at < rest.size()) ++at;
      if (rest.compare(at, 3, "...") == 0) {
        value += "...";
        at += 3;
      }
    } else {
      const std::size_t end = rest.find(' ', at);
      value = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? rest.size() : end;
    }
    fields[name] = value;
  }
  return fields;
}

std::optional<LogLine> ReadLine(const std::string& text, int number) {
  // "YYYY-MM-DD HH:MM:SS.mmm [PID] EVENT ..."
  constexpr std::size_t kStampLength = 23;
  if (text.size() < kStampLength + 4 || text[kStampLength] != ' ' ||
      text[kStampLength + 1] != '[') {
    return std::nullopt;
  }
  const std::size_t close = text.find("] ", kStampLength);
  if (close == std::string::npos) return std::nullopt;
  LogLine line;
  line.number = number;
  line.stamp = text.substr(0, kStampLength);
  line.pid = text.substr(kStampLength + 2, close - kStampLength - 2);
  const std::size_t event_end = text.find(' ', close + 2);
  line.event = text.substr(close + 2, event_end == std::string::npos ? std::string::npos
                                                                    : event_end - close - 2);
  line.rest = event_end == std::string::npos ? "" : text.substr(event_end + 1);
  line.fields = ReadFields(line.rest);
  return line;
}

std::string Field(const LogLine& line, const std::string& name) {
  const auto found = line.fields.find(name);
  return found == line.fields.end() ? "" : found->second;
}

// The first word after the event ("DoReg" in "call DoReg ...").
std::string FirstWord(const LogLine& line) { return line.rest.substr(0, line.rest.find(' ')); }

// The entry's line in the script, as the reader finds it (the first section and key of a name).
std::string ScriptLine(const winrules::profile::Document* script, const LogLine& entry) {
  if (script == nullptr) return "";
  const winrules::profile::Section* section =
      winrules::profile::FindSection(*script, Field(entry, "section"));
  if (section == nullptr) return "not in the script: ";
  const winrules::profile::Entry* found = winrules::profile::FindKey(*section, Field(entry, "name"));
  return found == nullptr ? "not in the script: " : "line " + std::to_string(found->line) + ": ";
}

// Bytes of the log in `code_page` as UTF-8 for the terminal, each control byte written as the log
// writes it (\r, \n, \t or \xNN): a text read from a log neither breaks a line of the report nor
// reaches the terminal as a command.
std::string Shown(const std::string& bytes, int code_page) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : winrules::codepage::ToUtf8(bytes, code_page)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    const auto* const escapes = std::end(installlog::kEscapes);
    const auto* escape = std::find_if(std::begin(installlog::kEscapes), escapes,
                                      [c](const installlog::Escape& e) { return e.raw == c; });
    if (escape != escapes) {
      shown += {'\\', escape->letter};
    } else {
      shown += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    }
  }
  return shown;
}

// "[SECTION] NAME=TEXT", the entry as the script holds it. An UNINSTALL entry's text is read
// after its key path, so its entry line may come without one.
std::string EntryText(const LogLine& entry, int code_page) {
  const bool has_text = entry.fields.count("text") != 0;
  return Shown("[" + Field(entry, "section") + "] " + Field(entry, "name") +
                   (has_text ? "=" + Field(entry, "text") : std::string()),
               code_page);
}

std::string Reason(const LogLine& fail, int code_page) {
  std::string out;
  if (!Field(fail, "rule").empty()) out += Field(fail, "rule") + " " + Field(fail, "reason") + ": ";
  if (!Field(fail, "call").empty()) {
    out += Field(fail, "call") + " returned status " + Field(fail, "status") + ": ";
  }
  out += Field(fail, "why");
  if (!Field(fail, "macro").empty()) out += " (macro " + Field(fail, "macro") + ")";
  if (!Field(fail, "in").empty()) out += ", in the " + Field(fail, "in");
  return Shown(out, code_page);
}

std::string Heading(const LogRun& run) {
  const LogLine& first = run.lines.front();
  const std::string result =
      run.result ? std::to_string(*run.result) : std::string("no result (cut short?)");
  return Shown(first.stamp + " [" + first.pid + "] " + run.export_name +
                   (run.arguments.empty() ? "" : " " + run.arguments),
               run.code_page) +
         " -> " + result;
}

}  // namespace

InstallLog ReadInstallLog(const std::string& bytes) {
  // Calls by process: lines of two setups that wrote at once are told apart by their ids.
  InstallLog log;
  std::vector<LogRun>& runs = log.runs;
  std::map<std::string, std::size_t> open_run;  // pid -> index of its unfinished run
  std::istringstream text(bytes);
  std::string raw;
  for (int number = 1; std::getline(text, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty()) continue;
    std::optional<LogLine> line = ReadLine(raw, number);
    if (!line) {
      log.unreadable.push_back(number);
      continue;
    }
    const auto open = open_run.find(line->pid);
    if (line->event == "call" || open == open_run.end()) {
      runs.emplace_back();
      open_run[line->pid] = runs.size() - 1;
    }
    LogRun& run = runs[open_run[line->pid]];
    if (line->event == "call") {
      run.export_name = FirstWord(*line);
      run.arguments = line->rest.substr(std::min(line->rest.size(), run.export_name.size() + 1));
      // The code page is the call line's last field, after the arguments or alone.
      const std::size_t acp_field = run.arguments.rfind("acp=");
      if (acp_field == 0) run.arguments.clear();
      if (acp_field != std::string::npos && acp_field > 0 && run.arguments[acp_field - 1] == ' ') {
        run.arguments.erase(acp_field - 1);
      }
      const std::string acp = Field(*line, "acp");
      if (winrules::codepage::Known(std::atoi(acp.c_str()))) run.code_page = std::atoi(acp.c_str());
    }
    if (line->event == "fail") run.failed = true;
    if (line->event == "return") {
      run.result = std::atoi(Field(*line, "result").c_str());
      // Internal010 returns 0 by design; every other export's 0 is a failure.
      if (*run.result == 0 && run.export_name != "Internal010") run.failed = true;
      open_run.erase(line->pid);
    }
    run.lines.push_back(std::move(*line));
  }
  return log;
}

int PrintInstallLog(const std::string& file, const InstallLog& log,
                    const winrules::profile::Document* script, std::ostream& out) {
  const std::vector<LogRun>& runs = log.runs;
  int failed = 0;
  for (const LogRun& run : runs) failed += run.failed ? 1 : 0;
  out << file << ": " << runs.size() << (runs.size() == 1 ? " call" : " calls") << ", " << failed
      << " failed\n";
  if (failed > 0) out << "\nfailures:\n";
  for (const LogRun& run : runs) {
    if (!run.failed) continue;
    out << "  " << Heading(run) << "\n";
    const LogLine* entry = nullptr;
    bool told = false;
    for (const LogLine& line : run.lines) {
      if (line.event == "entry") entry = &line;
      if (line.event != "fail") continue;
      told = true;
      if (entry != nullptr) {
        out << "    " << ScriptLine(script, *entry) << EntryText(*entry, run.code_page) << "\n";
      }
      out << "    " << Reason(line, run.code_page) << "\n";
    }
    if (!told) {
      const LogLine& last = run.lines.back();
      out << "    after: " << Shown(last.event + " " + last.rest, run.code_page) << "\n";
    }
  }

  out << "\ncalls:\n";
  for (const LogRun& run : runs) {
    out << "  " << Heading(run) << "\n";
    for (const LogLine& line : run.lines) {
      if (line.event == "call" || line.event == "return") continue;
      std::string where;
      if (line.event == "entry" && script != nullptr) where = ScriptLine(script, line);
      out << "    " << where << Shown(line.event + " " + line.rest, run.code_page) << "\n";
    }
  }
  if (!log.unreadable.empty()) {
    out << "\nunreadable lines:";
    for (const int number : log.unreadable) out << " " << number;
    out << "\n";
  }
  return failed > 0 ? kExitFailed : kExitSuccess;
}

int RunLogCommand(const CommandCall& call) {
  const ParsedArguments& parsed = call.args;
  if (parsed.operands.empty()) return UsageError("log", "log needs a log file");
  const std::string& file = parsed.operands[0];
  std::string reason;
  const std::optional<std::string> bytes = ReadHostFile(file, &reason);
  if (!bytes) return Complain("cannot read the log " + file + ": " + reason, kExitMachine);

  std::optional<winrules::profile::Document> script;
  if (parsed.operands.size() > 1) {
    const std::optional<std::string> script_bytes = ReadHostFile(parsed.operands[1], &reason);
    if (!script_bytes) {
      return Complain("cannot read the script " + parsed.operands[1] + ": " + reason,
                      kExitMachine);
    }
    script = winrules::profile::Parse(*script_bytes);
  }

  const InstallLog log = ReadInstallLog(*bytes);
  // Not one line of a log: most often the script given first, or some other file.
  if (log.runs.empty() && !log.unreadable.empty()) {
    return Complain(file + " holds no install log line (each begins with a time stamp and " +
                        "a process id); the log comes first: 'ardentix log FILE [SCRIPT]'",
                    kExitMachine);
  }
  return PrintInstallLog(file, log, script ? &*script : nullptr, std::cout);
}

}  // namespace ardentix::cli
