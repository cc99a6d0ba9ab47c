/*
 * Turns scenario outcomes into reports: failure text, a JUnit XML file, and JSON that can be read
 * back into an Outcome. WriteJunit builds the whole XML in memory and writes the file once at the
 * end, escaping every name and message with XmlText and using FailureText for each failure's body.
 * OutcomeJson and OutcomeFromJson use the same keys, except "outcome", which is derived from error
 * and failures and is not read back.
 */
#include "cli/commands/test_outcome.h"

#include <cstdio>
#include <fstream>

namespace ardentix::cli {

namespace {

// Text for XML: markup characters escaped, control characters XML cannot hold as '?'.
std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Carriage return is replaced too, and bytes from 0x80 up pass through unchanged, so UTF-8
        // text survives; "a\x01b" becomes "a?b".
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') ? '?' : c;
    }
  }
  return out;
}

}  // namespace

std::string FailureText(const Failure& failure) {
  // Step "step 2 (DoReg)", expectation "x" and diff {"- a", "+ b"} give "step 2 (DoReg): expected
  // x\n    - a\n    + b\n".
  std::string text = failure.step + ": expected " + failure.expectation + "\n";
  for (const std::string& line : failure.diff) text += "    " + line + "\n";
  return text;
}

bool WriteJunit(const std::string& file, const std::vector<Outcome>& outcomes) {
  std::size_t failures = 0;
  std::size_t errors = 0;
  double seconds = 0;
  for (const Outcome& outcome : outcomes) {
    // An outcome with an error counts only as an error, even if it also has failures, so failures
    // plus errors never exceeds the number of outcomes.
    failures += outcome.error.empty() && !outcome.failures.empty();
    errors += !outcome.error.empty();
    seconds += outcome.seconds;
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  char time[32];
  // The 32-byte buffer is reused for each testcase below; 1.23456 seconds prints as "1.235".
  std::snprintf(time, sizeof time, "%.3f", seconds);
  xml += "<testsuites tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" + time +
         "\">\n";
  xml += "  <testsuite name=\"ardentix scenarios\" tests=\"" + std::to_string(outcomes.size()) +
         "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
         "\" time=\"" + time + "\">\n";
  for (const Outcome& outcome : outcomes) {
    std::snprintf(time, sizeof time, "%.3f", outcome.seconds);
    xml += "    <testcase name=\"" + XmlText(outcome.name) + "\" classname=\"" +
           XmlText(outcome.file) + "\" time=\"" + time + "\"";
    // A passing outcome with unchecked expectations still gets a body, so the system-out below can
    // list them.
    if (outcome.passed() && outcome.unchecked.empty()) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n";
    // An error hides any failures the outcome also has, matching how they were counted above.
    if (!outcome.error.empty()) {
      xml += "      <error message=\"" + XmlText(outcome.error) + "\"/>\n";
    } else if (!outcome.failures.empty()) {
      std::string text;
      for (const Failure& failure : outcome.failures) text += FailureText(failure);
      // Only the first failure goes into the message attribute, while the body holds the text of
      // all of them.
      xml += "      <failure message=\"" +
             XmlText(outcome.failures[0].step + ": expected " + outcome.failures[0].expectation) +
             "\">" + XmlText(text) + "</failure>\n";
    }
    if (!outcome.unchecked.empty()) {
      std::string text;
      for (const std::string& what : outcome.unchecked) text += "not checked here: " + what + "\n";
      xml += "      <system-out>" + XmlText(text) + "</system-out>\n";
    }
    xml += "    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << xml;
  // The stream state is checked after close, so a failed open, write or flush returns false.
  out.close();
  return static_cast<bool>(out);
}

Json OutcomeJson(const Outcome& outcome) {
  Json failures = Json::array();
  for (const Failure& failure : outcome.failures) {
    failures.push_back(
        {{"step", failure.step}, {"expectation", failure.expectation}, {"diff", failure.diff}});
  }
  return {{"name", outcome.name},
          {"file", outcome.file},
          {"outcome", !outcome.error.empty() ? "error"
                      : outcome.passed()     ? "passed"
                                             : "failed"},
          {"steps", outcome.steps},
          {"seconds", outcome.seconds},
          {"error", outcome.error.empty() ? Json() : Json(outcome.error)},
          {"failures", std::move(failures)},
          {"updated", outcome.updated},
          {"not_checked", outcome.unchecked}};
}

Outcome OutcomeFromJson(const Json& json) {
  Outcome outcome;
  outcome.name = json.at("name").get<std::string>();
  outcome.file = json.at("file").get<std::string>();
  // Every other key is required through at(); "outcome" is not read, since passed() recomputes it
  // from error and failures.
  if (json.at("error").is_string()) outcome.error = json.at("error").get<std::string>();
  for (const Json& failure : json.at("failures")) {
    outcome.failures.push_back({failure.at("step").get<std::string>(),
                                failure.at("expectation").get<std::string>(),
                                failure.at("diff").get<std::vector<std::string>>()});
  }
  outcome.updated = json.at("updated").get<std::vector<std::string>>();
  outcome.unchecked = json.at("not_checked").get<std::vector<std::string>>();
  outcome.steps = json.at("steps").get<std::size_t>();
  outcome.seconds = json.at("seconds").get<double>();
  return outcome;
}

}  // namespace ardentix::cli
