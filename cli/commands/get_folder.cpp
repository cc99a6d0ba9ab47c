// get-folder: GetFolder for a one-character folder code.
#include <cstdio>
#include <string>

#include "cli/commands/handlers.h"
#include "cli/envelope.h"
#include "cli/exports.h"
#include "cli/report.h"
#include "cli/status.h"

namespace ardentix::cli {

// Asks the library's GetFolder for the folder of a one-character code, then reports the code and
// the folder, printing the folder too unless --json is given.
int RunGetFolderCommand(const CommandCall& call) {
  const std::string& code = call.args.operands[0];
  // An empty or longer operand is a usage error before the library is reached.
  if (code.size() != 1) return UsageError("get-folder", "a folder code is one character, such as B");
  const Exports* exports = LibraryExports();
  if (exports == nullptr) return kExitMachine;
  char path[260] = {};
  const int returned = exports->GetFolder(static_cast<unsigned char>(code[0]), path);
  NoteCall("GetFolder", returned);
  // Any return but 1 counts as failure.
  if (returned != 1) return Complain("GetFolder returned 0: no folder for the code '" + code + "'", kExitFailed);
  Report().result["code"] = JsonText(code);
  Report().result["folder"] = JsonText(path);
  if (!call.args.Has("--json")) std::printf("%s\n", DisplayBytes(path).c_str());
  return kExitSuccess;
}

}  // namespace ardentix::cli
