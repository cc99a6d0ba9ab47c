// Checks of value data, as ConvertValueData reads it, and of the quotes the reader and the
// engine take off a text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/lint/checks.h"
#include "winrules/ascii.h"

namespace ardentix::lint {

namespace {

namespace scan = regscript::scan;
using winrules::StartsWithIgnoringCase;

// The expanded data from its first non-blank byte, which the author reads as its start.
std::string_view DataStart(const RegistryEntry& entry) {
  const std::string& text = entry.data.expansion.text;
  return std::string_view(text).substr(std::min(text.find_first_not_of(" \t"), text.size()));
}

// The default value ('@') is always written as a string.
bool IsDefault(const RegistryEntry& entry) { return entry.name.expansion.text == "@"; }

// Whether the first colon, where the engine reads the number, is the one of "dword:".
bool NumberAfterMark(const std::string& text) {
  return text.find(':') >= text.find(scan::kDwordMark) + std::strlen(scan::kDwordMark) - 1;
}

std::uint32_t WrittenNumber(const std::string& text) {
  const regscript::ValueData value = regscript::ConvertValueData(text.c_str());
  std::uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = (number << 8) | value.bytes[i];  // least significant first
  return number;
}

std::string Backquoted(std::string text) {
  std::replace(text.begin(), text.end(), '"', '`');
  return text;
}

// `text` without the backslashes right after a macro (L006), so that a suggestion lints clean.
std::string WithoutBackslashAfterMacros(std::string text, const Options& options) {
  const std::vector<BackslashRun> runs = Expand(text, options).runs;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->after_macro) text.erase(run->pos, run->length);
  }
  return text;
}

// Whether the reader removes a pair of quotes around the whole text as written.
bool ReaderUnquotes(const ScriptEntry& entry) {
  const std::string& written = entry.written;
  return written.size() >= 2 && (written.front() == '"' || written.front() == '\'') &&
         written.back() == written.front();
}

// L021: quotes the reader takes off a text that quotes inside it show were meant to stay.
void ReaderQuotes(Lint& lint, const ScriptEntry& entry) {
  if (!ReaderUnquotes(entry)) return;
  const std::string& written = entry.written;
  const char quote = written.front();
  const std::string_view inner = std::string_view(written).substr(1, written.size() - 2);
  // What the engine gets in the end: quotes inside it that no longer pair up at its ends show
  // that the outer ones were meant ("a" "b" gives a" "b); """x""" gives "x", as meant.
  const std::string_view result = quote == '"' ? scan::QuotesStripped(inner) : inner;
  if (result.find(quote) == std::string_view::npos ||
      (result.size() >= 2 && result.front() == quote && result.back() == quote)) {
    return;
  }
  const int at = entry.value_column - 1;  // the quote the reader removed
  if (quote == '\'') {
    lint.Report(entry.line, "L021", Severity::kError,
                "the text is wholly enclosed in single quotes, which the profile reader removes: "
                "the engine gets " + lint.Shown(inner) + ". If the outer quotes are meant to "
                "stay, enclose the text in one more pair",
                at);
    return;
  }
  lint.Report(entry.line, "L021", Severity::kError,
              "the text is wholly enclosed in double quotes, which the profile reader removes, "
              "and the engine then strips a double quote from each end of what is left: it works "
              "with " + lint.Shown(scan::QuotesStripped(inner)) +
                  ", not with the quoted text as written. Write backquotes, which the engine "
                  "turns into double quotes, for quotes that are meant to stay: " +
                  lint.Shown(WithoutBackslashAfterMacros(
                      Backquoted(inner.size() >= 2 && inner.front() == '"' && inner.back() == '"'
                                     ? std::string(inner)
                                     : written),
                      lint.options)),
              at);
}

// L022: a double quote at one end of a name or text that the engine strips alone.
void EngineQuote(Lint& lint, const ScriptEntry& entry, bool name) {
  const std::string& text = name ? entry.name : entry.value;
  if (text.size() < 2 || (text.front() == '"') == (text.back() == '"')) return;
  const bool at_end = text.back() == '"';
  const std::string_view rest = at_end ? std::string_view(text).substr(0, text.size() - 1)
                                       : std::string_view(text).substr(1);
  const bool quoting = rest.find_first_of("\"`") != std::string_view::npos;
  const int column = name ? entry.name_column : entry.value_column;
  lint.Report(entry.line, "L022", quoting ? Severity::kError : Severity::kWarning,
              std::string("the engine strips the double quote at the ") +
                  (at_end ? "end" : "start") + " of the " + (name ? "value name" : "text") +
                  ", which has no partner at the " + (at_end ? "start" : "end") +
                  ": it works with " + lint.Shown(rest) +
                  ". Write backquotes, which the engine turns into double quotes, for quotes "
                  "that are meant to stay: " + lint.Shown(Backquoted(text)),
              column + (at_end ? static_cast<int>(text.size()) - 1 : 0));
}

}  // namespace

void CheckDefaultDword(Lint& lint, const RegistryEntry& entry) {
  if (!IsDefault(entry) || !StartsWithIgnoringCase(DataStart(entry), scan::kDwordMark)) return;
  lint.Report(entry.entry.line, "L011", Severity::kError,
              "the default value ('@') is always written as a string: this writes the text " +
                  lint.Shown(entry.data.expansion.text) +
                  ", not a number. A REG_DWORD default value is written with the name \"\" (two "
                  "double quotes) instead of @",
              entry.data.column);
}

void CheckStringDword(Lint& lint, const RegistryEntry& entry) {
  const std::string& text = entry.data.expansion.text;
  if (IsDefault(entry) || scan::IsDwordText(text.c_str())) return;
  const std::string_view start = DataStart(entry);
  if (StartsWithIgnoringCase(start, scan::kDwordMark)) {
    lint.Report(entry.entry.line, "L010", Severity::kError,
                "the engine looks for 'dword:' in lower case only: " +
                    lint.Shown(entry.data.text) + " is written as the string " + lint.Shown(text) +
                    ". Write 'dword:'",
                entry.data.column);
  } else if (StartsWithIgnoringCase(start, "hex:") || StartsWithIgnoringCase(start, "hex(")) {
    lint.Report(entry.entry.line, "L010", Severity::kError,
                "the engine knows no 'hex:' data, only 'dword:' and strings: " +
                    lint.Shown(entry.data.text) + " is written as a string",
                entry.data.column);
  }
}

void CheckDwordInText(Lint& lint, const RegistryEntry& entry) {
  const std::string& text = entry.data.expansion.text;
  if (IsDefault(entry) || !scan::IsDwordText(text.c_str()) || !NumberAfterMark(text)) return;
  const std::size_t mark = text.find(scan::kDwordMark);
  if (mark == 0) return;
  lint.Report(entry.entry.line, "L012", Severity::kWarning,
              "the text holds 'dword:', so the whole value becomes a REG_DWORD (" +
                  Hex(WrittenNumber(text)) + ") and " + lint.Shown(text.substr(0, mark)) +
                  " before it is dropped: an ordinary text cannot hold 'dword:'",
              entry.data.column);
}

void CheckDwordNumber(Lint& lint, const RegistryEntry& entry) {
  const std::string& text = entry.data.expansion.text;
  if (IsDefault(entry) || !scan::IsDwordText(text.c_str())) return;
  const int line = entry.entry.line;
  const int column = entry.data.column;
  const std::uint32_t number = WrittenNumber(text);
  const std::size_t at = static_cast<std::size_t>(scan::DwordNumber(text.c_str()) - text.c_str());
  if (!NumberAfterMark(text)) {
    lint.Report(line, "L009", Severity::kError,
                "the text holds 'dword:', so it becomes a REG_DWORD, but the engine reads the "
                "number after the first colon of the whole text, " +
                    lint.Shown(text.substr(0, at)) + ", not after 'dword:': it writes " +
                    Hex(number),
                column);
    return;
  }
  // The number's text as the engine reads it: blanks, a sign, "0x", hexadecimal digits.
  const scan::HexNumber read = scan::ReadHexNumber(text.c_str() + at);
  const std::string_view number_text(read.digits, static_cast<std::size_t>(read.end - read.digits));
  const std::size_t significant =
      number_text.size() - std::min(number_text.find_first_not_of('0'), number_text.size());
  const std::string_view rest(read.end);
  if (number_text.empty() && rest.empty()) {
    lint.Report(line, "L009", Severity::kWarning,
                "'dword:' with no number after it writes 0; write 'dword:00000000' if 0 is meant",
                column);
  } else if (number_text.empty()) {
    lint.Report(line, "L009", Severity::kError,
                "no hexadecimal number follows 'dword:' (" + lint.Shown(rest) +
                    " is none): the engine writes 0",
                column);
  } else if (significant > 8) {
    lint.Report(line, "L009", Severity::kError,
                "the number " + lint.Shown(number_text) + " has " + std::to_string(significant) +
                    " significant hexadecimal digits, more than the 8 of 32 bits: the engine "
                    "writes " + Hex(number),
                column);
  } else if (!rest.empty() && scan::IsNumberBlank(rest.front())) {
    lint.Report(line, "L009", Severity::kWarning,
                "the text after the number, " + lint.Shown(rest) +
                    ", is ignored (a script line has no comments after its text)",
                column);
  } else if (!rest.empty()) {
    lint.Report(line, "L009", Severity::kError,
                "the engine reads the hexadecimal number " + lint.Shown(number_text) +
                    " and ignores " + lint.Shown(rest) + ": it writes " + Hex(number),
                column);
  } else {
    // Digits that read as a decimal number of 10 or more were most likely meant as one (unless
    // written as the eight digits of the hexadecimal form, 00000010). It is what the engine
    // writes, so a note. A minus sign (dword:-1) is taken as meant.
    const char* const mark_end = text.c_str() + at;
    const std::string_view before_digits(mark_end,
                                         static_cast<std::size_t>(read.digits - mark_end));
    const bool plain = before_digits.find_first_of("xX-") == std::string_view::npos;
    const bool decimal_digits =
        number_text.find_first_not_of("0123456789") == std::string_view::npos;
    if (plain && decimal_digits && number_text.size() < 8 &&
        std::string_view(text).starts_with("dword:") &&  // else L012 speaks of it
        std::stoull(std::string(number_text)) >= 10) {
      char meant[16];
      std::snprintf(meant, sizeof meant, "%08llx", std::stoull(std::string(number_text)));
      lint.Report(line, "L009", Severity::kNote,
                  "the number " + lint.Shown(number_text) + " is read as hexadecimal: the engine "
                      "writes " + Hex(number) + " (" + std::to_string(number) + "). For the "
                      "decimal " + std::string(number_text.substr(number_text.size() - significant)) +
                      " write dword:" + meant,
                  column);
    }
  }
}

void CheckValueNameQuote(Lint& lint, const RegistryEntry& entry) {
  EngineQuote(lint, entry.entry, true);
}

void CheckReaderQuotes(Lint& lint, const RegistryEntry& entry) { ReaderQuotes(lint, entry.entry); }

void CheckEngineQuote(Lint& lint, const RegistryEntry& entry) {
  if (!ReaderUnquotes(entry.entry)) EngineQuote(lint, entry.entry, false);
}

void CheckRemovalReaderQuotes(Lint& lint, const UninstallEntry& entry) {
  ReaderQuotes(lint, entry.entry);
}

void CheckRemovalEngineQuote(Lint& lint, const UninstallEntry& entry) {
  if (!ReaderUnquotes(entry.entry)) EngineQuote(lint, entry.entry, false);
}

}  // namespace ardentix::lint
