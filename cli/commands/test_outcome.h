// What ardentix test found for one scenario, and the reports made of it: the text of a failure,
// the JUnit XML file CI systems read, and the JSON a scenario's child process hands back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/envelope.h"

namespace ardentix::cli {

// One expectation a step did not meet.
struct Failure {
  std::string step;               // "step 2 (DoReg)"
  std::string expectation;        // what was expected, in words
  std::vector<std::string> diff;  // "- expected" and "+ actual" lines, with context "  "
};

struct Outcome {
  std::string name;
  std::string file;
  std::string error;  // the scenario could not be read or its machine made
  std::vector<Failure> failures;
  std::vector<std::string> updated;  // golden files rewritten
  // Expectations this system cannot check ("step 4 (Internal007): the fonts loaded (why)").
  std::vector<std::string> unchecked;
  std::size_t steps = 0;
  double seconds = 0;
  bool passed() const { return error.empty() && failures.empty(); }
};

std::string FailureText(const Failure& failure);

// Writes the outcomes as a JUnit XML report; false when the file cannot be written.
bool WriteJunit(const std::string& file, const std::vector<Outcome>& outcomes);

Json OutcomeJson(const Outcome& outcome);
Outcome OutcomeFromJson(const Json& json);

}  // namespace ardentix::cli
