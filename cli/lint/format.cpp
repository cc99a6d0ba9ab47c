// lint's output forms: text, as compilers write for editors (gcc), and JSON; counts and summary.
#include <algorithm>
#include <cstdio>

#include "cli/lint/lint.h"
#include "winrules/codepage.h"

namespace ardentix::lint {

namespace {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  // Reached only for a value outside the three enumerators.
  return "error";
}

}  // namespace

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::kError; });
}

// Each finding becomes "file:line:column: rule severity: message".
std::string FormatText(const std::string& file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    out += file + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": " + finding.rule + " " + SeverityName(finding.severity) + ": " + finding.message +
           "\n";
  }
  return out;
}

// Same fields as FormatText, but in gcc's order, with the rule moved to the end in brackets so
// that editors which read compiler output can parse it.
std::string FormatGcc(const std::string& file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    out += file + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": " + SeverityName(finding.severity) + ": " + finding.message + " [" + finding.rule +
           "]\n";
  }
  return out;
}

// Adds to the counts already held, without resetting, so one Counts can total several files.
void Counts::Add(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    switch (finding.severity) {
      case Severity::kError: ++errors; break;
      case Severity::kWarning: ++warnings; break;
      case Severity::kNote: ++notes; break;
    }
  }
}

std::string Summary(std::size_t files, const Counts& counts) {
  const auto count = [](std::size_t n, const char* what) {
    // Every count other than 1 takes the plural, so zero gives "0 errors".
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  return count(files, "file") + " checked: " + count(counts.errors, "error") + ", " +
         count(counts.warnings, "warning") + ", " + count(counts.notes, "note") + "\n";
}

cli::Json JsonFindings(const std::string& file, const std::vector<Finding>& findings) {
  std::string shown_file;
  // A file name that is not valid UTF-8 is converted byte by byte through AppendUtf8, rather than
  // placing raw bytes in a JSON string.
  if (winrules::codepage::LooksLikeUtf8(file)) {
    shown_file = file;
  } else {
    for (const char c : file) {
      winrules::codepage::AppendUtf8(static_cast<unsigned char>(c), &shown_file);
    }
  }
  cli::Json list = cli::Json::array();
  for (const Finding& finding : findings) {
    // Each finding is one object carrying the same fields as the text forms, with the severity
    // spelled as a word.
    list.push_back({{"file", shown_file},
                    {"line", finding.line},
                    {"column", finding.column},
                    {"rule", finding.rule},
                    {"severity", SeverityName(finding.severity)},
                    {"message", finding.message}});
  }
  return list;
}

}  // namespace ardentix::lint
