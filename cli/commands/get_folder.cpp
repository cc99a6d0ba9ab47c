// get-folder: GetFolder for a one-character folder code on the opened machine.
#include <iostream>
#include <string>

#include "cli/commands/handlers.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"

namespace ardentix::cli {

int RunGetFolderCommand(const CommandCall& call) {
  const std::string& code = call.args.operands[0];
  char path[260] = {};
  if (GetFolder(static_cast<unsigned char>(code[0]), path) != 1) {
    std::cerr << "ardentix: GetFolder returned 0: no folder for the code '" << code << "'\n";
    return kExitFailed;
  }
  std::cout << (call.args.Has("--json")
                    ? "{\"code\": " + JsonText(code) + ", \"folder\": " + JsonText(path) + "}"
                    : DisplayBytes(path))
            << "\n";
  return kExitSuccess;
}

}  // namespace ardentix::cli
