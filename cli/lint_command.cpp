// lint: checks a registry script of this host against the engine's rules, without a machine.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/commands.h"
#include "cli/lint.h"
#include "winrules/codepage.h"
#include "winrules/winpath.h"
#include "regscript/regscript.h"

namespace ardentix::cli {

const char kLintUsage[] = R"(  lint FILE [--json] [--path0 P] [--path4 P] [--code-page 1251|1252]
                                        check a registry script of this host without running
                                        it; each finding as FILE:LINE: Lnnn error|warning:
                                        message, or all as JSON with --json. $0 and $4 stand
                                        for P in the length checks; a script named FOLVAN.SRG
                                        is checked as register runs it; bytes outside ASCII
                                        are shown in the code page given (1252 unless told).
                                        lint --rules lists the rules. Exit 1 on an error, 0
                                        otherwise
)";

namespace {

constexpr int kClean = 0;
constexpr int kErrorFound = 1;
constexpr int kUsageError = 2;

int UsageError(const std::string& message) {
  std::cerr << "ardentix: " << message << "\n";
  return kUsageError;
}

int PrintRules() {
  for (int i = 0; i < lint::kRuleCount; ++i) {
    std::cout << lint::kRules[i].id << "  " << lint::kRules[i].title << "\n";
  }
  return kClean;
}

}  // namespace

std::optional<int> RunLintCommand(const std::string& name, const std::vector<std::string>& args) {
  if (name != "lint") return std::nullopt;
  if (args.size() == 1 && args[0] == "--rules") return PrintRules();

  lint::Options options;
  bool json = false;
  std::optional<std::string> file;
  for (std::size_t next = 0; next < args.size(); ++next) {
    const std::string& arg = args[next];
    std::optional<std::string>* path = arg == "--path0"   ? &options.path0
                                       : arg == "--path4" ? &options.path4
                                                          : nullptr;
    if (arg == "--json") {
      json = true;
    } else if (path != nullptr || arg == "--code-page") {
      if (next + 1 >= args.size()) return UsageError(arg + " needs a value");
      const std::string& value = args[++next];
      if (path != nullptr) {
        if (path->has_value()) return UsageError(arg + " given twice");
        *path = value;
      } else {
        char* end = nullptr;
        const long page = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || !winrules::codepage::Known(static_cast<int>(page))) {
          return UsageError("--code-page takes 1251 or 1252, not '" + value + "'");
        }
        options.code_page = static_cast<int>(page);
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return UsageError("unknown option '" + arg + "' for lint");
    } else if (file) {
      return UsageError("lint takes one file");
    } else {
      file = arg;
    }
  }
  if (!file) return UsageError("lint needs a script file");

  std::error_code error;
  std::ifstream in(*file, std::ios::binary);
  if (!in || std::filesystem::is_directory(*file, error)) {
    return UsageError("cannot read the script " + *file);
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();  // an empty file gives no bytes and sets failbit, which is no error here
  // register and unregister run the folder's FOLVAN.SRG, with no "$4".
  options.through_register =
      winrules::EqualsIgnoringCase(std::filesystem::path(*file).filename().string(),
                                       regscript::kFolvanScriptName);

  const std::vector<lint::Finding> findings = lint::Check(bytes.str(), options);
  std::cout << (json ? lint::FormatJson(*file, findings) : lint::FormatText(*file, findings));
  return lint::HasError(findings) ? kErrorFound : kClean;
}

}  // namespace ardentix::cli
