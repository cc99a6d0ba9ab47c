// Script text operations: root key names, quote stripping, macro expansion, value data.
#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "common/events.h"
#include "regscript/regscript.h"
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
  if (macro == '0' || macro == '4') {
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

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned hexadecimal number as the C library's strtoul reads it with base 16, 32 bits wide.
std::uint32_t ReadHexNumber(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) text += 2;
  std::uint64_t number = 0;
  for (; HexDigit(*text) >= 0; ++text) {
    number = number * 16 + static_cast<std::uint64_t>(HexDigit(*text));
    if (number > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  const auto value = static_cast<std::uint32_t>(number);
  return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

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
  if (*text == '"') ++text;
  std::size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '"') --length;
  return bounded::Copy(out, kTextBufferSize, std::string_view(text, length)) ||
         Failed("L008", kTextTooLong);
}

bool ExpandMacros(const char* text, const ScriptContext* context, char* out) {
  std::size_t length = 0;
  out[0] = '\0';
  bool after_backslash = false;
  while (*text != '\0') {
    const char c = *text++;
    if (c == '$') {
      const bool short_form = *text == '*';
      if (short_form) ++text;
      const char macro = *text;
      if (macro == '\0') {
        Failed("L004", "a '$' ends the text, with no macro character", macro, short_form);
        if (!short_form) bounded::Copy(g_text_failure.macro, sizeof g_text_failure.macro, "$");
        return false;
      }
      ++text;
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
      after_backslash = false;
    } else if (c == '\\') {
      if (after_backslash) {
        after_backslash = false;
      } else {
        if (!AppendAtEnd(out, &length, "\\")) return Failed("L008", kTextTooLong);
        after_backslash = true;
      }
    } else {
      after_backslash = false;
      const char written = c == '`' ? '"' : c;
      if (!AppendAtEnd(out, &length, std::string_view(&written, 1))) {
        return Failed("L008", kTextTooLong);
      }
    }
  }
  return true;
}

ValueData ConvertValueData(const char* text) {
  if (std::strstr(text, "dword:") != nullptr) {
    g_converted_number = ReadHexNumber(std::strchr(text, ':') + 1);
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
