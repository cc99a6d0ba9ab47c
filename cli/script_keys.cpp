// The registry keys a script names, read with the lint's reader and the engine's expansion.
#include "cli/script_keys.h"

#include "cli/lint/lint.h"
#include "regscript/regscript.h"
#include "winrules/ascii.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {

std::vector<ScriptKey> ScriptKeys(std::string_view script, const char* path0, const char* path4,
                                  bool undo) {
  std::vector<ScriptKey> keys;
  const regscript::ScriptContext context{path0, path4};
  const auto add = [&](const std::string& name) {
    const char* subkey = nullptr;
    const platform::HKEY root = regscript::ParseRootKey(name.c_str(), &subkey);
    if (root == nullptr || subkey == nullptr) return;
    char expanded[regscript::kTextBufferSize];
    if (!regscript::ExpandMacros(subkey, &context, expanded)) return;
    // The root the engine took the name for (it reads a prefix: "HKEY_CURRENT_USERX\..." is
    // HKEY_CURRENT_USER), spelled out.
    for (const winrules::RootKey& known : winrules::kRootKeys) {
      if (platform::PredefinedKey(known.handle) == root) {
        keys.push_back({std::string(known.name), expanded});
      }
    }
  };
  for (const lint::ScriptSection& section : lint::ReadSections(script)) {
    const bool uninstall = winrules::EqualsIgnoringCase(section.name, regscript::kUninstallSection);
    if (undo && uninstall) {
      for (const lint::ScriptEntry& entry : section.entries) add(entry.name);
    } else if (!undo && !uninstall) {
      add(section.name);
    }
  }
  return keys;
}

std::string FolvanScript(const std::string& folder_with_backslash) {
  return folder_with_backslash + regscript::kFolvanScriptName;
}

}  // namespace ardentix::cli
