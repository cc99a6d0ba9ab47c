// The engine's reading of a script text, one rule each: the quotes StripQuotes drops, the pieces
// ExpandMacros reads (macros, backslash runs, backquotes), the bytes that are folder codes, and a
// "dword:" text's number as ConvertValueData reads it. The engine's text operations are built on
// these; lint walks the same scan to say what the engine will make of a text. Header-only and
// free of the platform, so the library and the command share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace regscript::scan {

// The functions here have internal linkage (static): the engine calls most of them once, and
// the compiler folds a function called once into its caller only when no other file can call
// it, which keeps the DLL as small as the engine written out by hand.

// StripQuotes: one double quote off each end, independently.
static constexpr std::string_view QuotesStripped(std::string_view text) {
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// What ExpandMacros reads at one place of a text.
enum class PieceKind : unsigned char {
  kByte,        // one byte, written as it is; a backquote is written as a double quote
  kMacro,       // '$', an optional '*' (the short form) and the macro character
  kBackslashes  // a run of backslashes: each pair halves to one, an odd one stays
};

struct Piece {
  PieceKind kind;
  const char* begin;
  const char* end;          // past it
  bool short_form = false;  // a macro "$*c"
  char code = '\0';         // a macro's character; '\0' when the text ends first
};

// The piece of a NUL-terminated text that begins at `at`, a byte of it other than its NUL.
static constexpr Piece PieceAt(const char* at) {
  if (*at == '$') {
    Piece macro{PieceKind::kMacro, at, at + 1};
    if (*macro.end == '*') {
      macro.short_form = true;
      ++macro.end;
    }
    if (*macro.end != '\0') macro.code = *macro.end++;
    return macro;
  }
  if (*at == '\\') {
    const char* end = at + 1;
    while (*end == '\\') ++end;
    return Piece{PieceKind::kBackslashes, at, end};
  }
  return Piece{PieceKind::kByte, at, at + 1};
}

// What a byte piece writes: a backquote stands for a double quote.
static constexpr char ByteWritten(char c) { return c == '`' ? '"' : c; }

// How many backslashes a run of `length` gives: each pair halves to one, an odd one stays.
static constexpr std::size_t BackslashesWritten(std::size_t length) { return (length + 1) / 2; }

// The macros "$0" and "$4" stand for the caller's strings; the others for folders.
static constexpr bool IsContextMacro(char code) { return code == '0' || code == '4'; }

// The folder a GetFolder code or a macro character names; letters in either case.
enum class Folder : unsigned char {
  kNone,
  kWindows,
  kSystem,
  kDesktop,
  kStartMenu,
  kPrograms,
  kStartup,
  kFonts,
  kDocuments,
  kProgramFiles,
  kSendTo,
  kTemplates,
  kRecent,
  kTemp,
};

static constexpr Folder FolderOfCode(char code) {
  switch (code) {
    case '1': return Folder::kWindows;
    case '2': case '3': return Folder::kSystem;
    case '5': return Folder::kDesktop;
    case '6': return Folder::kStartMenu;
    case '7': return Folder::kPrograms;
    case '8': return Folder::kStartup;
    case '9': return Folder::kFonts;
    case 'A': case 'a': return Folder::kDocuments;
    case 'B': case 'b': return Folder::kProgramFiles;
    case 'C': case 'c': return Folder::kSendTo;
    case 'D': case 'd': return Folder::kTemplates;
    case 'E': case 'e': return Folder::kRecent;
    case 'F': case 'f': return Folder::kTemp;
    default: return Folder::kNone;
  }
}

// ConvertValueData: a text that holds this anywhere becomes a REG_DWORD...
inline constexpr char kDwordMark[] = "dword:";

static inline bool IsDwordText(const char* text) {
  return std::strstr(text, kDwordMark) != nullptr;
}

// ... whose number is read after the text's first colon, which need not be the mark's.
static inline const char* DwordNumber(const char* text) { return std::strchr(text, ':') + 1; }

static constexpr bool IsNumberBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned hexadecimal number as the C library's strtoul reads it with base 16, 32 bits wide:
// blanks, a sign, "0x" when a digit follows it, then the digits.
struct HexNumber {
  const char* digits;   // where the digits begin
  const char* end;      // past the last digit
  std::uint32_t value;  // past 32 bits, 0xFFFFFFFF; a '-' negates what was read
};

static constexpr HexNumber ReadHexNumber(const char* text) {
  while (IsNumberBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) text += 2;
  HexNumber number{text, text, 0};
  std::uint64_t read = 0;
  for (int digit; (digit = HexDigit(*number.end)) >= 0; ++number.end) {
    if (read <= 0xFFFFFFFFu) read = read * 16 + static_cast<std::uint64_t>(digit);
  }
  const auto value = static_cast<std::uint32_t>(read);
  number.value = read > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                    : negative ? static_cast<std::uint32_t>(0u - value) : value;
  return number;
}

}  // namespace regscript::scan
