// The registry keys a script names, as the engine reads them: for ardentix.exe, which reports the
// changes under them. Free of <windows.h> and of the platform seam's names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ardentix::cli {

struct ScriptKey {
  std::string root;    // the root key as the engine reads the script's name, spelled out
  std::string subkey;  // the rest, its macros expanded
};

// The keys of a script's sections (`undo`: of its UNINSTALL section's entries), with $0 and $4
// standing for `path0` and `path4` (null: no value). A name without a root key, or whose
// macros do not expand, is left out, as the engine passes it over.
std::vector<ScriptKey> ScriptKeys(std::string_view script, const char* path0, const char* path4,
                                  bool undo);

// The script register and unregister run in a folder: FOLDER\FOLVAN.SRG.
std::string FolvanScript(const std::string& folder_with_backslash);

}  // namespace ardentix::cli
