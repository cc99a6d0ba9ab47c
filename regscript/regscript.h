// Registry script engine: folder codes, script text operations, script application and undo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace regscript {

// The caller's strings that "$0" and "$4" stand for. In the exports' calling interface it is two
// pointers side by side; the engine reads a field only when a script text uses its macro.
struct ScriptContext {
  const char* path0;
  const char* path4;
};

// Buffer sizes that define the engine's limits (each holds its text and the terminating NUL).
constexpr std::size_t kPathBufferSize = 260;        // a folder path, as Windows' MAX_PATH
constexpr std::size_t kTextBufferSize = 512;        // a stripped or expanded text: 511 characters
constexpr std::size_t kListBlockSize = 32768;       // section names, or entry names of one section
constexpr std::size_t kEntryTextBlockSize = 1024;   // the text of an entry of a registry section
constexpr std::size_t kUninstallTextSize = 512;     // the text of an entry of "UNINSTALL"
constexpr std::size_t kSubkeyNameSize = 512;        // one subkey name during a tree deletion

inline constexpr char kUninstallSection[] = "UNINSTALL";
inline constexpr char kFolvanScriptName[] = "FOLVAN.SRG";

// GetFolder: writes the folder of a one-character code into the caller's 260-byte buffer.
// Returns 1 when a path was written, 0 for a byte that is no folder code or a folder that cannot
// be had (the buffer is then untouched).
int GetFolder(int code, char* path);

// ParseRootKey: the predefined key that the name begins with (ASCII case ignored; later
// characters are not examined). *subkey points into `name` after its first backslash, or is null
// when the name holds no backslash. Returns null when no root key name matches.
platform::HKEY ParseRootKey(const char* name, const char** subkey);

// StripQuotes: drops one double quote at each end, independently. Writes into `out`
// (kTextBufferSize bytes); false when the result would not fit.
bool StripQuotes(const char* text, char* out);

// ExpandMacros: halves backslash runs, turns backquotes into double quotes and replaces "$c"
// and "$*c" by folder paths or context strings. Writes into `out` (kTextBufferSize bytes); false
// on a macro that cannot be expanded or a result past 511 characters. `context` may be null when
// the text uses neither "$0" nor "$4".
bool ExpandMacros(const char* text, const ScriptContext* context, char* out);

// Why the last StripQuotes or ExpandMacros that failed did so, for the install log: the script
// rule it breaks ("L004" a macro that cannot be expanded, "L008" a text past a limit), what went
// wrong, and the macro at fault ("$G", "$*0"; empty when the text as a whole was too long).
struct TextFailure {
  const char* rule;
  const char* why;
  char macro[4];
};
const TextFailure& LastTextFailure();

// ConvertValueData: a text holding "dword:" becomes a REG_DWORD, any other a REG_SZ. The data
// lives in the engine's own storage until the next call.
struct ValueData {
  platform::DWORD type;
  const platform::BYTE* bytes;
  platform::DWORD size;
};
ValueData ConvertValueData(const char* text);

// Script application and undo. Each returns 1 for success and 0 for failure.
int DoReg(const char* script_path, const ScriptContext* context, int flag);
int UndoReg(const char* script_path, const ScriptContext* context, int flag);
int ApplyScriptSection(const char* section, const char* script_path, const ScriptContext* context);
int ApplyScriptEntry(const char* section, const char* entry_name, const char* entry_text,
                     const ScriptContext* context);
int UndoScriptEntry(const char* script_path, const char* entry_name, const ScriptContext* context);
int DeleteKeyTree(platform::HKEY parent, const char* path);
int RegisterFolvan(const char* folder);
int UnregisterFolvan(const char* folder);

}  // namespace regscript
