// Generated registry scripts for the benchmarks, and the REGEDIT4 files that write and remove the
// same keys and values, so the engine can be timed against a plain registry import.
#pragma once

#include <string>

namespace bench {

// `entries` values spread evenly over `sections` registry sections below
// HKEY_CURRENT_USER\<key_prefix>\S<n>. Within a section: the second entry is the default value
// "@", and of the rest one in ten is a dword:, one a "$0" path, one a "$1" path (the Windows
// folder) and one a quoted name and text; the others are plain texts. The "UNINSTALL" section
// names every section's key: three in four with an empty text (the key tree goes), every fourth
// with its first value's name (that value alone goes).
struct ScriptShape {
  int entries;
  int sections;
};

// What the macros stand for, to write the expanded texts into the REGEDIT4 files. Both end with
// a backslash, as the engine's expansion gives them.
struct Expansions {
  std::string path0;
  std::string windows_dir;
};

struct GeneratedScript {
  std::string script;      // the registry script, CRLF lines
  std::string reg_import;  // REGEDIT4: the keys and values that DoReg writes
  std::string reg_delete;  // REGEDIT4: what UndoReg removes
};

GeneratedScript GenerateScript(const ScriptShape& shape, const Expansions& expansions,
                               const std::string& key_prefix);

}  // namespace bench
