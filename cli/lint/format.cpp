// lint's output forms: text, as compilers write for editors (gcc), and JSON; counts and summary.
#include <algorithm>
#include <cstdio>

#include "cli/lint/lint.h"
#include "winrules/codepage.h"

namespace ardentix::lint {

namespace {

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;  // messages are UTF-8 already
    }
  }
  return out + "\"";
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "error";
}

}  // namespace

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::kError; });
}

std::string FormatText(const std::string& file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    out += file + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": " + finding.rule + " " + SeverityName(finding.severity) + ": " + finding.message +
           "\n";
  }
  return out;
}

std::string FormatGcc(const std::string& file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    out += file + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": " + SeverityName(finding.severity) + ": " + finding.message + " [" + finding.rule +
           "]\n";
  }
  return out;
}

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
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  return count(files, "file") + " checked: " + count(counts.errors, "error") + ", " +
         count(counts.warnings, "warning") + ", " + count(counts.notes, "note") + "\n";
}

std::string FormatJson(const std::string& file, const std::vector<Finding>& findings) {
  Counts counts;
  counts.Add(findings);
  std::string list;
  for (const Finding& finding : findings) {
    list += std::string(list.empty() ? "\n    " : ",\n    ") +
            "{\"line\": " + std::to_string(finding.line) +
            ", \"column\": " + std::to_string(finding.column) + ", \"rule\": \"" + finding.rule +
            "\", \"severity\": \"" + SeverityName(finding.severity) +
            "\", \"message\": " + JsonText(finding.message) + "}";
  }
  // A host file name that is not UTF-8 is shown byte by byte as Latin-1.
  std::string shown_file;
  if (winrules::codepage::LooksLikeUtf8(file)) {
    shown_file = file;
  } else {
    for (const char c : file) {
      winrules::codepage::AppendUtf8(static_cast<unsigned char>(c), &shown_file);
    }
  }
  return "{\n  \"file\": " + JsonText(shown_file) +
         ",\n  \"errors\": " + std::to_string(counts.errors) +
         ",\n  \"warnings\": " + std::to_string(counts.warnings) +
         ",\n  \"notes\": " + std::to_string(counts.notes) +
         ",\n  \"findings\": [" + list + (list.empty() ? "]" : "\n  ]") + "\n}\n";
}

}  // namespace ardentix::lint
