// lint: checks a registry script of this host against the engine's rules, without a machine.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/lint.h"
#include "cli/status.h"
#include "regscript/regscript.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"

namespace ardentix::cli {

namespace {

// Prints each rule's id and title, one per line, in the order of lint::kRules, and always returns
// success.
int PrintRules() {
  for (int i = 0; i < lint::kRuleCount; ++i) {
    std::cout << lint::kRules[i].id << "  " << lint::kRules[i].title << "\n";
  }
  return kExitSuccess;
}

}  // namespace

// Answers only the command named lint (nullopt for any other name); --rules lists the rules,
// otherwise the one script operand is read and checked, and the findings are printed as text or
// JSON.
std::optional<int> RunLintCommand(const std::string& name, const ParsedArguments& parsed) {
  if (name != "lint") return std::nullopt;
  if (parsed.Has("--rules")) {
    // --rules itself counts as one option, so a second option or any operand makes a usage error.
    if (!parsed.operands.empty() || parsed.options.size() > 1) {
      return UsageError("lint", "lint --rules takes nothing else");
    }
    return PrintRules();
  }
  if (parsed.operands.empty()) return UsageError("lint", "lint needs a script file");
  const std::string& file = parsed.operands[0];
  const bool json = parsed.Has("--json");
  lint::Options options;
  options.path0 = parsed.Value("--path0");
  options.path4 = parsed.Value("--path4");
  if (const std::optional<std::string> value = parsed.Value("--code-page")) {
    char* end = nullptr;
    // Base 10, and end must reach the string's NUL, so trailing text such as "1252x" is refused;
    // codepage::Known then decides which pages pass.
    const long page = std::strtol(value->c_str(), &end, 10);
    if (*end != '\0' || !winrules::codepage::Known(static_cast<int>(page))) {
      return UsageError("lint", "--code-page takes 1251 or 1252, not '" + *value + "'");
    }
    options.code_page = static_cast<int>(page);
  }

  std::error_code error;
  std::ifstream in(file, std::ios::binary);
  // A folder is refused explicitly, and the error_code overload keeps is_directory from throwing
  // when the path cannot be examined.
  if (!in || std::filesystem::is_directory(file, error)) {
    return Complain("cannot read the script " + file, kExitMachine);
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();  // an empty file gives no bytes and sets failbit, which is no error here
  // register and unregister run the folder's FOLVAN.SRG, with no "$4".
  options.through_register = winrules::EqualsIgnoringCase(
      std::filesystem::path(file).filename().string(), regscript::kFolvanScriptName);

  const std::vector<lint::Finding> findings = lint::Check(bytes.str(), options);
  std::cout << (json ? lint::FormatJson(file, findings) : lint::FormatText(file, findings));
  // Findings alone fail the command only when HasError finds one among them; a script with other
  // findings still exits with success.
  return lint::HasError(findings) ? kExitFailed : kExitSuccess;
}

}  // namespace ardentix::cli
