// Script text operations: root key names, quote stripping, macro expansion, value data.
#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "common/events.h"
#include "regscript/regscript.h"
#include "regscript/scanner.h"
#include "winrules/ascii.h"
#include "winrules/rootkeys.h"

namespace regscript {
namespace {

using platform::BYTE;
using platform::DWORD;

// Appends `text` to the expanded text in `out` (kTextBufferSize bytes) whose length is *length:
// the family's append started at the known end, so a long expansion is not measured each time.
bool AppendAtEnd(char* out, std::size_t* length, std::string_view text) {
  if (!bounded::Append(out + *length, kTextBufferSize - *length, text)) return false;
  *length += text.size();
  return true;
}

constexpr char kTextTooLong[] = "the text is past 511 characters";

TextFailure g_text_failure{"", "", ""};

constexpr char kNoMacroValue[] = "the macro has no value";
constexpr char kValueTooLong[] = "the macro's value is past 259 characters";

// Notes why a text operation failed (for the install log) and returns false.
bool Failed(const char* rule, const char* why, char macro = '\0', bool short_form = false) {
  g_text_failure.rule = rule;
  g_text_failure.why = why;
  std::size_t at = 0;
  if (macro != '\0' || short_form) g_text_failure.macro[at++] = '$';
  if (short_form) g_text_failure.macro[at++] = '*';
  if (macro != '\0') g_text_failure.macro[at++] = macro;
  g_text_failure.macro[at] = '\0';
  return false;
}

// The value of one macro character, with its trailing backslash, in `value` (260 bytes).
bool MacroValue(char macro, bool short_form, const ScriptContext* context, char* value) {
  if (scan::IsContextMacro(macro)) {
    if (context == nullptr) return Failed("L004", kNoMacroValue, macro, short_form);
    const char* text = macro == '0' ? context->path0 : context->path4;
    if (text == nullptr) return Failed("L004", kNoMacroValue, macro, short_form);
    events::NoteContext(macro, text);
    if (!bounded::Copy(value, kPathBufferSize, text)) {
      return Failed("L008", kValueTooLong, macro, short_form);
    }
  } else {
    // GetFolder writes at most 260 bytes; pre-terminate in case a call reports success quietly.
    value[0] = '\0';
    value[kPathBufferSize - 1] = '\0';
    if (GetFolder(static_cast<unsigned char>(macro), value) == 0) {
      return Failed("L004", "no folder code, or the folder cannot be had", macro, short_form);
    }
    if (std::memchr(value, '\0', kPathBufferSize) == nullptr) {
      return Failed("L008", kValueTooLong, macro, short_form);
    }
  }
  return bounded::EndWithBackslash(value, kPathBufferSize) ||
         Failed("L008", kValueTooLong, macro, short_form);
}

// Storage of ConvertValueData's result, valid until its next call.
char g_converted_text[kTextBufferSize];
std::uint32_t g_converted_number;

}  // namespace

platform::HKEY ParseRootKey(const char* name, const char** subkey) {
  *subkey = nullptr;
  // Tried in table order; the table's handle values are constants, so no start-up code runs.
  for (const winrules::RootKey& root : winrules::kRootKeys) {
    if (!winrules::StartsWithIgnoringCase(name, root.name)) continue;
    const char* backslash = std::strchr(name, '\\');
    if (backslash != nullptr) *subkey = backslash + 1;
    return platform::PredefinedKey(root.handle);
  }
  return nullptr;
}

const TextFailure& LastTextFailure() { return g_text_failure; }

bool StripQuotes(const char* text, char* out) {
  return bounded::Copy(out, kTextBufferSize, scan::QuotesStripped(text)) ||
         Failed("L008", kTextTooLong);
}

bool ExpandMacros(const char* text, const ScriptContext* context, char* out) {
  std::size_t length = 0;
  out[0] = '\0';
  for (const char* at = text; *at != '\0';) {
    const scan::Piece piece = scan::PieceAt(at);
    at = piece.end;
    if (piece.kind == scan::PieceKind::kBackslashes) {
      // The run's own bytes are backslashes: its first half is what it gives.
      const std::size_t written = scan::BackslashesWritten(piece.end - piece.begin);
      if (!AppendAtEnd(out, &length, std::string_view(piece.begin, written))) {
        return Failed("L008", kTextTooLong);
      }
    } else if (piece.kind == scan::PieceKind::kByte) {
      const char written = scan::ByteWritten(*piece.begin);
      if (!AppendAtEnd(out, &length, std::string_view(&written, 1))) {
        return Failed("L008", kTextTooLong);
      }
    } else {
      const bool short_form = piece.short_form;
      const char macro = piece.code;
      if (macro == '\0') {
        Failed("L004", "a '$' ends the text, with no macro character", macro, short_form);
        if (!short_form) bounded::Copy(g_text_failure.macro, sizeof g_text_failure.macro, "$");
        return false;
      }
      char value[kPathBufferSize];
      if (!MacroValue(macro, short_form, context, value)) return false;
      if (short_form) {
        char short_value[kPathBufferSize];
        // Returns the length written, or the size it needs (with its NUL) when that is larger.
        const DWORD short_length = platform::GetShortPathName(value, short_value, kPathBufferSize);
        if (short_length == 0) {
          return Failed("L004", "the short form cannot be had (no such path?)", macro, true);
        }
        if (short_length >= kPathBufferSize ||
            !bounded::EndWithBackslash(short_value, kPathBufferSize)) {
          return Failed("L008", kValueTooLong, macro, true);
        }
        if (!AppendAtEnd(out, &length, short_value)) return Failed("L008", kTextTooLong);
      } else if (!AppendAtEnd(out, &length, value)) {
        return Failed("L008", kTextTooLong);
      }
    }
  }
  return true;
}

ValueData ConvertValueData(const char* text) {
  if (scan::IsDwordText(text)) {
    g_converted_number = scan::ReadHexNumber(scan::DwordNumber(text)).value;
    // Least significant byte first, whatever the host.
    for (int i = 0; i < 4; ++i) {
      g_converted_text[i] = static_cast<char>((g_converted_number >> (8 * i)) & 0xFF);
    }
    return {platform::REG_DWORD, reinterpret_cast<const BYTE*>(g_converted_text), 4};
  }
  // A longer text is cut to what the buffer holds.
  bounded::CopyCut(g_converted_text, kTextBufferSize, text);
  const std::size_t length = std::strlen(g_converted_text);
  return {platform::REG_SZ, reinterpret_cast<const BYTE*>(g_converted_text),
          static_cast<DWORD>(length + 1)};
}

}  // namespace regscript
