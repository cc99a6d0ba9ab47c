// A script text walked with the engine's scanner, and what the engine makes of it.
#include "cli/lint/text.h"

#include <cstring>

#include "common/bounded.h"
#include "winrules/ascii.h"

namespace ardentix::lint {

namespace scan = regscript::scan;

namespace {

// The shortest value of a folder macro ("C:\") and of a context string (an empty one gives "\").
constexpr std::size_t kShortestFolder = 3;
constexpr std::size_t kShortestContext = 1;

}  // namespace

// The copy's offsets equal offsets into `text`, so every position recorded is an offset into the
// caller's text. `min_length` is the shortest the result can be: one for each byte, the written
// count for each backslash run, and each macro's shortest value. Symbolic mode changes only the
// text written for a macro, never `min_length`.
Expansion Expand(std::string_view text, const Options& options, bool symbolic) {
  Expansion out;
  const std::string terminated(text);  // the scanner reads up to the NUL
  const char* const base = terminated.c_str();
  for (const char* at = base; *at != '\0';) {
    const scan::Piece piece = scan::PieceAt(at);
    at = piece.end;
    const auto pos = static_cast<std::size_t>(piece.begin - base);
    const auto end = static_cast<std::size_t>(piece.end - base);
    if (piece.kind == scan::PieceKind::kByte) {
      out.text += scan::ByteWritten(*piece.begin);
      ++out.min_length;
    } else if (piece.kind == scan::PieceKind::kBackslashes) {
      // A run counts as following a macro only when it starts exactly where that macro ended.
      const bool follows = !out.macros.empty() && out.macros.back().end == pos;
      out.runs.push_back(BackslashRun{pos, end - pos, follows ? std::optional(out.macros.back().pos)
                                                              : std::nullopt});
      const std::size_t written = scan::BackslashesWritten(end - pos);
      out.text.append(written, '\\');
      out.min_length += written;
    } else {
      const Macro& macro = out.macros.emplace_back(Macro{pos, end, piece.short_form, piece.code});
      const std::optional<std::string>* context =
          macro.code == '0' ? &options.path0 : macro.code == '4' ? &options.path4 : nullptr;
      std::string value = "C:\\";
      std::size_t shortest = kShortestFolder;
      if (context != nullptr) {
        shortest = kShortestContext;
        // A short-form $0 or $4 never takes the known path, so its shortest stays 1 even when the
        // path is known.
        if (context->has_value() && !macro.short_form) {
          value = ContextValue(**context);
          shortest = value.size();
        }
      }
      if (symbolic) {
        value = std::string("$") + (macro.short_form ? "*" : "") +
                winrules::AsciiLower(macro.code) + "\\";
      }
      out.text += value;
      out.min_length += shortest;
    }
  }
  return out;
}

// The two extra NULs leave room for an appended backslash and its terminator; strlen then trims
// the padding that was not used.
std::string ContextValue(const std::string& path) {
  // The engine's own ending, in a buffer with room for the backslash and the NUL.
  std::string buffer = path;
  buffer.resize(path.size() + 2, '\0');
  bounded::EndWithBackslash(buffer.data(), buffer.size());
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// With default Options no path is known, so only the macro symbols and the engine's byte and
// backslash rewrites shape the result.
std::string Symbolic(std::string_view text) { return Expand(text, Options(), true).text; }

// $4 has no value when the script runs through RegisterFolvan or UnregisterFolvan; otherwise any
// context macro, or a code with a known folder, has one.
bool MacroHasValue(const Macro& macro, const Options& options) {
  if (macro.code == '4' && options.through_register) return false;
  return scan::IsContextMacro(macro.code) || scan::FolderOfCode(macro.code) != scan::Folder::kNone;
}

// $0 and $4 are named before the folder lookup; a code with no folder gives "nothing".
const char* MacroMeaning(char code) {
  if (code == '0') return "the caller's first path";
  if (code == '4') return "the caller's second path";
  switch (scan::FolderOfCode(code)) {
    case scan::Folder::kWindows: return "the Windows folder";
    case scan::Folder::kSystem: return "the system folder";
    case scan::Folder::kDesktop: return "the desktop folder";
    case scan::Folder::kStartMenu: return "the Start menu folder";
    case scan::Folder::kPrograms: return "the Programs folder";
    case scan::Folder::kStartup: return "the Startup folder";
    case scan::Folder::kFonts: return "the Fonts folder";
    case scan::Folder::kDocuments: return "the documents folder";
    case scan::Folder::kProgramFiles: return "the Program Files folder";
    case scan::Folder::kSendTo: return "the Send To folder";
    case scan::Folder::kTemplates: return "the templates folder";
    case scan::Folder::kRecent: return "the recent documents folder";
    case scan::Folder::kTemp: return "the temporary folder";
    case scan::Folder::kNone: break;
  }
  return "nothing";
}

bool IsKeyPath(Role role) { return role == Role::kSectionKey || role == Role::kUninstallKey; }

// The return after the switch covers a value outside the enumerators.
const char* FailureOf(Role role) {
  switch (role) {
    case Role::kSectionKey: return kDoRegSectionFails;
    case Role::kValueName: case Role::kData: return kDoRegFails;
    case Role::kUninstallKey: case Role::kUninstallValue: return kUndoRegFails;
  }
  return kDoRegFails;
}

// "text" is given only for a value outside the enumerators.
const char* RoleName(Role role) {
  switch (role) {
    case Role::kSectionKey: case Role::kUninstallKey: return "key path";
    case Role::kValueName: return "value name";
    case Role::kData: return "data";
    case Role::kUninstallValue: return "value name to delete";
  }
  return "text";
}

}  // namespace ardentix::lint
