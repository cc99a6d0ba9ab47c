// The install log as `ardentix log` reads it, apart from the command's files: the calls read from
// a log's bytes, and the report printed of them.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "winrules/profile.h"

namespace ardentix::cli {

// One line of the log: "DATE TIME [PID] EVENT FIELDS".
struct LogLine {
  int number = 0;       // in the file, 1-based
  std::string stamp;    // "2026-12-13 01:02:03.456"
  std::string pid;
  std::string event;    // "call", "entry", "fail", ...
  std::string rest;     // the fields as written (escaped)
  std::map<std::string, std::string> fields;  // NAME=VALUE, texts unescaped
};

// One export call: its lines from "call" to "return", in one process.
struct LogRun {
  std::vector<LogLine> lines;
  std::string export_name = "(no call line)";
  std::string arguments;  // as the call line gives them, without the code page
  std::optional<int> result;
  int code_page = 1252;
  bool failed = false;
};

// The calls of a log in the order they began, and the lines that are no log line (empty lines
// are neither).
struct InstallLog {
  std::vector<LogRun> runs;
  std::vector<int> unreadable;
};
InstallLog ReadInstallLog(const std::string& bytes);

// The report of `log`, read from `file`: the failed calls with their reasons, then every call;
// with the script, each entry's line in it. Returns the command's status (1 when a call failed).
int PrintInstallLog(const std::string& file, const InstallLog& log,
                    const winrules::profile::Document* script, std::ostream& out);

}  // namespace ardentix::cli
