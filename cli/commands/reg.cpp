// reg: import and export the machine's registry as the registry editor's files; and the reading
// of those files that machine new --from shares.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/commands/reg.h"
#include "cli/key_index.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {

using winrules::regfile::Key;
using winrules::regfile::Value;

int ReadRegFile(const std::string& host_file, int code_page, std::vector<Key>* keys) {
  std::string reason;
  const std::optional<std::string> text = ReadHostFile(host_file, &reason);
  if (!text) return Complain("cannot read " + host_file + ": " + reason, kExitMachine);
  winrules::regfile::ParseError error;
  std::vector<winrules::regfile::MissingCharacter> missing;
  if (!winrules::regfile::ParseFile(*text, code_page, keys, &error, &missing, nullptr)) {
    return Complain(host_file + ":" + std::to_string(error.line) + ": " + error.message,
                    kExitMachine);
  }
  for (const winrules::regfile::MissingCharacter& m : missing) {
    std::string character;
    winrules::codepage::AppendUtf8(m.point, &character);
    char point[16];
    std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(m.point));
    std::cerr << "ardentix: " << host_file << ":" << m.line << ": warning: " << point << " '"
              << character << "' has no character in code page " << code_page
              << "; stored as '?'\n";
  }
  return kExitSuccess;
}

void MergeKeys(const std::vector<Key>& keys) {
  std::vector<Key> merged = emu::RegistrySnapshot();
  merged.insert(merged.end(), keys.begin(), keys.end());
  emu::RestoreRegistry(merged);
}

namespace {

namespace fs = std::filesystem;


int Reg(const std::vector<std::string>& all_args, const std::string& folder) {
  // --format 4|5 (export) and --code-page 1251|1252 (both), as `--opt value` or `--opt=value`.
  std::vector<std::string> args;
  int format = 4;
  int code_page = 1252;
  bool json = false;
  for (std::size_t i = 0; i < all_args.size(); ++i) {
    std::string option = all_args[i];
    std::string value;
    const std::size_t equals = option.find('=');
    if (!option.starts_with("--")) {
      args.push_back(option);
      continue;
    }
    if (option == "--json") {
      json = true;
      continue;
    }
    if (equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    } else if (i + 1 < all_args.size()) {
      value = all_args[++i];
    }
    if (option == "--format" && (value == "4" || value == "5")) {
      format = value == "5" ? 5 : 4;
    } else if (option == "--code-page") {
      code_page = CodePageValue("reg", option, value);
      if (code_page == 0) return kExitUsage;
      SetDisplayCodePage(code_page);
    } else if (option == "--format") {
      return UsageError("reg", "--format takes 4 or 5");
    } else {
      return UsageError("reg", "unknown option '" + option + "' for reg");
    }
  }
  if (args.empty() || (args[0] != "export" && args[0] != "import")) {
    return UsageError("reg", "reg takes export [KEY] or import FILE.reg");
  }
  if (args.size() > 2 || (args[0] == "import" && args.size() != 2)) {
    return UsageError(
        "reg", "reg " + args[0] + (args[0] == "import" ? " takes one file" : " takes one key"));
  }
  if (json && args[0] == "export") {
    return UsageError("reg", "--json is for reg import; reg export writes a registry file");
  }
  // An import's file is read first: a file that cannot be used makes no machine.
  std::vector<Key> keys;
  if (args[0] == "import") {
    if (format != 4) return UsageError("reg", "--format is for reg export");
    if (const int status = ReadRegFile(args[1], code_page, &keys); status != kExitSuccess) {
      return status;
    }
  }
  const int opened = args[0] == "export" ? OpenToRead(folder) : OpenToChange(folder, "reg import");
  if (opened != kExitSuccess) return opened;
  if (args[0] == "export") {
    std::vector<Key> keys = emu::RegistrySnapshot();
    if (args.size() == 2) {
      std::string wanted = winrules::KeptKeyPath(args[1]);
      while (!wanted.empty() && wanted.back() == '\\') wanted.pop_back();
      std::vector<Key> selected;
      for (const Key& key : keys) {
        const bool inside =
            key.path.size() >= wanted.size() &&
            winrules::EqualsIgnoringCase(key.path.substr(0, wanted.size()), wanted) &&
            (key.path.size() == wanted.size() || key.path[wanted.size()] == '\\');
        if (inside) selected.push_back(key);
      }
      if (selected.empty()) {
        std::cerr << "ardentix: no key " << args[1] << "\n";
        return kExitFailed;
      }
      keys = std::move(selected);
    }
    std::cout << (format == 5 ? winrules::regfile::FormatVersion5(keys, code_page)
                              : winrules::regfile::Format(keys));
    return kExitSuccess;
  }
  const std::vector<Key> before = emu::RegistrySnapshot();
  MergeKeys(keys);
  const std::vector<Key> after = emu::RegistrySnapshot();
  if (json) {
    Report().command = "reg import";
    Report().wanted = true;
    Report().changes = {{"summary", JsonCounts(CountChanges(before, after))},
                        {"registry", JsonRegistryChanges(before, after)}};
  } else {
    std::cout << DescribeChanges(before, after);
  }
  return SaveMachine() ? kExitSuccess : kExitMachine;
}

}  // namespace

int RunRegCommand(const CommandCall& call) { return Reg(call.args.operands, call.machine); }

}  // namespace ardentix::cli
