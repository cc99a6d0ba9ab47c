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

// Reads the host file, then parses it in `code_page`. A parse failure is reported as file:line:
// message. Characters the code page lacks do not fail the read: each becomes a warning, and the
// result is still kExitSuccess.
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
  // The point is printed as at least four uppercase hex digits, so 0x3A9 shows as U+03A9 and
  // 0x1F600 as U+1F600.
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

// The keys read are appended after the current snapshot, and the combined list is restored in a
// single call.
void MergeKeys(const std::vector<Key>& keys) {
  std::vector<Key> merged = emu::RegistrySnapshot();
  merged.insert(merged.end(), keys.begin(), keys.end());
  emu::RestoreRegistry(merged);
}

namespace {

namespace fs = std::filesystem;


// Serves both reg import and reg export. An import parses its file, opens the machine to change
// it, merges the keys and saves. An export opens the machine only to read it and prints either all
// keys or one subtree.
int Reg(const ParsedArguments& parsed, const std::string& folder) {
  const bool import = parsed.subcommand->name == "reg import";
  const std::vector<std::string>& args = parsed.operands;
  // Format 4 is the default; only the exact operands "4" and "5" are accepted.
  int format = 4;
  if (const std::optional<std::string> value = parsed.Value("--format")) {
    if (*value != "4" && *value != "5") return UsageError("reg export", "--format takes 4 or 5");
    format = *value == "5" ? 5 : 4;
  }
  // The display code page is the one asked for (the dispatch has set it).
  int code_page = 1252;
  if (const std::optional<std::string> page = parsed.Value("--code-page")) {
    code_page = winrules::codepage::Named(*page);
  }
  // An import's file is read first: a file that cannot be used makes no machine.
  std::vector<Key> keys;
  // Reading before opening means a parse failure returns before OpenToChange is reached.
  if (import) {
    if (const int status = ReadRegFile(args[0], code_page, &keys); status != kExitSuccess) {
      return status;
    }
  }
  const int opened = import ? OpenToChange(folder, "reg import") : OpenToRead(folder);
  if (opened != kExitSuccess) return opened;
  if (!import) {
    std::vector<Key> keys = emu::RegistrySnapshot();
    if (args.size() == 1) {
      std::string wanted = winrules::KeptKeyPath(args[0]);
      while (!wanted.empty() && wanted.back() == '\\') wanted.pop_back();
      std::vector<Key> selected;
      for (const Key& key : keys) {
        const bool inside =
            key.path.size() >= wanted.size() &&
            winrules::EqualsIgnoringCase(key.path.substr(0, wanted.size()), wanted) &&
            (key.path.size() == wanted.size() || key.path[wanted.size()] == '\\');
        if (inside) selected.push_back(key);
      }
      // A path that matches no key exits kExitFailed and prints nothing on stdout.
      if (selected.empty()) {
        return Complain("no key " + args[0], kExitFailed);
      }
      keys = std::move(selected);
    }
    // Only format 5 takes the code page; format 4 is written without one.
    std::cout << (format == 5 ? winrules::regfile::FormatVersion5(keys, code_page)
                              : winrules::regfile::Format(keys));
    return kExitSuccess;
  }
  // The snapshots taken around the merge give the difference reported, as JSON changes when a
  // report is wanted and as text otherwise.
  const std::vector<Key> before = emu::RegistrySnapshot();
  MergeKeys(keys);
  const std::vector<Key> after = emu::RegistrySnapshot();
  if (Report().wanted) {
    Report().changes = {{"summary", JsonCounts(CountChanges(before, after))},
                        {"registry", JsonRegistryChanges(before, after)}};
  } else {
    std::cout << DescribeChanges(before, after);
  }
  // The changes have already been reported even when saving fails and the result is kExitMachine.
  return SaveMachine() ? kExitSuccess : kExitMachine;
}

}  // namespace

int RunRegCommand(const CommandCall& call) { return Reg(call.args, call.machine); }

}  // namespace ardentix::cli
