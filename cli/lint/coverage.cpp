// What the registry sections write against what UNINSTALL removes, compared without a machine:
// macros stay symbols ("$0\\"), the engine's other rewrites are made.
#include <algorithm>

#include "cli/lint/checks.h"
#include "winrules/ascii.h"

namespace ardentix::lint {

namespace {

using winrules::EqualsIgnoringCase;

// Whether `outer` is `inner` or a key above it.
bool Contains(const Key& outer, const Key& inner) {
  // Roots must match exactly, while parts are compared ignoring case. An outer key with no parts
  // contains every key under the same root, and a longer outer key can never contain a shorter
  // one.
  if (outer.root != inner.root || outer.parts.size() > inner.parts.size()) return false;
  for (std::size_t i = 0; i < outer.parts.size(); ++i) {
    if (!EqualsIgnoringCase(outer.parts[i], inner.parts[i])) return false;
  }
  return true;
}

// Equal part counts turn the prefix test of Contains into equality, so "Software\App" and
// "SOFTWARE\app" under one root are the same key.
bool SameKey(const Key& a, const Key& b) {
  return a.parts.size() == b.parts.size() && Contains(a, b);
}

// Looks only at named values: a default value never matches, whatever `name` is.
bool WritesValue(const Lint& lint, const Key& key, std::string_view name) {
  for (const Written& written : lint.writes) {
    if (!SameKey(written.key, key)) continue;
    for (const WrittenValue& value : written.values) {
      if (!value.is_default && EqualsIgnoringCase(value.name, name)) return true;
    }
  }
  return false;
}

}  // namespace

// The kept root name may carry a path after a backslash. Its first part becomes the root and the
// rest goes in front of the script's own parts. For example, a kept name "A\B" with the path "X"
// gives root "A" and parts B, X, so both spellings of a root compare as one key.
Key KeyOf(const winrules::RootKey& root, const std::string& path) {
  // HKEY_CLASSES_ROOT as the key the registry keeps its keys in.
  const std::string kept = winrules::KeptRootName(root);
  const std::size_t backslash = kept.find('\\');
  Key key{kept.substr(0, backslash), SplitKey(path)};
  if (backslash != std::string::npos) {
    const std::vector<std::string> above = SplitKey(kept.substr(backslash + 1));
    key.parts.insert(key.parts.begin(), above.begin(), above.end());
  }
  return key;
}

// An UNINSTALL text that looks like a list of value names: each part around its commas or
// semicolons holds a name. Whether it is one is known once all the writes are.
void NoteListText(Lint& lint, const UninstallEntry& entry) {
  const Expansion& value = entry.value.expansion;
  // Only macro-free texts other than "@" are considered, since "@" is left to L013.
  if (!value.macros.empty() || value.text == "@") return;
  const std::string_view text = value.text;
  const std::size_t separator = text.find_first_of(",;");
  // With no comma or semicolon, the text names a single value.
  if (separator == std::string_view::npos) return;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t begin = 0;
  // The `<=` bound makes sure the part after the last separator is read too. For "a, b", the parts
  // are "a" (end 1) and " b" (end clamped to 4); then `begin` becomes 5 and the loop stops. Any
  // blank part, as in "a,,b" or "a,", means the text is not taken for a list.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",;", begin), text.size());
    const std::string_view part = text.substr(begin, end - begin);
    if (std::all_of(part.begin(), part.end(), blank)) return;
    begin = end + 1;
  }
  // Stores the entry and the column of the first separator; CheckListTexts decides later, once
  // every write is known.
  lint.list_texts.emplace_back(&entry.entry, entry.value.column + static_cast<int>(separator));
}

// A noted text is accepted when the script really writes a value of that full name to that key,
// because then the comma is part of a real name. Otherwise, L023 is reported at the separator's
// column.
void CheckListTexts(Lint& lint, const Script&) {
  for (const auto& [listed, column] : lint.list_texts) {
    const ScriptEntry* entry = listed;  // a lambda may not capture a structured binding everywhere
    const auto removal = std::find_if(lint.removals.begin(), lint.removals.end(),
                                      [&](const Removal& r) { return r.entry == entry; });
    if (removal != lint.removals.end() && WritesValue(lint, removal->key, removal->value)) continue;
    lint.Report(entry->line, "L023", Severity::kWarning,
                "UndoReg deletes one value named " +
                    lint.Shown(regscript::scan::QuotesStripped(entry->value)) +
                    ": an UNINSTALL text names one value, not a list. Write an entry per value; "
                    "as the reader reads only the first entry of a key name, spell the key name "
                    "differently for each further value, for example with a backslash at its "
                    "end (" + lint.Shown(entry->name + "\\") + ")",
                column);
  }
}

void CheckLeftBehind(Lint& lint, const Script&) {
  // Needs the whole-script view: without `coverage` no L024 is reported.
  if (!lint.options.coverage) return;
  // Without an UNINSTALL section, one finding says it for the whole script.
  if (!lint.uninstall_read) {
    // Sections that write no values do not count; if every section is empty, nothing is reported.
    const auto first = std::find_if(lint.writes.begin(), lint.writes.end(),
                                    [](const Written& w) { return !w.values.empty(); });
    if (first == lint.writes.end()) return;
    lint.Report(first->section->line, "L024", Severity::kWarning,
                "the script has no UNINSTALL section, so UndoReg removes nothing that its "
                "registry sections (this one first) write. Add an UNINSTALL section that names "
                "the program's own keys (an empty text removes a key with all below it)",
                first->section->name_column);
    return;
  }
  for (const Written& written : lint.writes) {
    // A value is covered by a key removal (empty value name) at or above its key, or by a removal
    // of the same key and the same value name. A default value can only be covered by a key
    // removal.
    const auto covers = [&](const WrittenValue& value) {
      return std::any_of(lint.removals.begin(), lint.removals.end(), [&](const Removal& removal) {
        if (removal.value.empty()) return Contains(removal.key, written.key);
        return !value.is_default && SameKey(removal.key, written.key) &&
               EqualsIgnoringCase(removal.value, value.name);
      });
    };
    const auto covered = static_cast<std::size_t>(
        std::count_if(written.values.begin(), written.values.end(), covers));
    // Keys that write nothing, or whose values are all covered, are skipped.
    if (written.values.empty() || covered == written.values.size()) continue;
    // A value whose line disables the rule is named on its own, so that its comment applies.
    const bool excused =
        std::any_of(written.values.begin(), written.values.end(),
                    [&](const WrittenValue& v) { return lint.DisabledOn(v.entry->line, "L024"); });
    const std::string key = lint.Shown(written.section->name);
    // One section-level finding is given only when nothing is covered and no value's line disables
    // L024. Otherwise each uncovered value is reported on its own line, where a disable-next-line
    // comment can reach it.
    if (covered == 0 && !excused) {
      lint.Report(written.section->line, "L024", Severity::kWarning,
                  "nothing in UNINSTALL removes the key " + key + " or " +
                      Counted(written.values.size(), "value", "values") +
                      " this section writes: UndoReg leaves them behind. Add " +
                      lint.Shown(written.section->name + "=") +
                      " to UNINSTALL if the key is the program's own, or an entry per value if "
                      "others keep values there too",
                  written.section->name_column);
      continue;
    }
    // Covered values are skipped, so a partly covered key lists only what is left.
    for (const WrittenValue& value : written.values) {
      if (covers(value)) continue;
      lint.Report(value.entry->line, "L024", Severity::kWarning,
                  "nothing in UNINSTALL removes " +
                      (value.is_default ? std::string("the default value")
                                        : "the value " + lint.Shown(value.entry->name)) +
                      " this line writes to " + key + ": UndoReg leaves it behind" +
                      (value.is_default ? ". UndoReg cannot delete a default value alone: only "
                                          "deleting the key removes it"
                                        : ". Add an UNINSTALL entry for it"),
                  value.entry->name_column);
    }
  }
}

void CheckRemovesNothing(Lint& lint, const Script&) {
  // Without an UNINSTALL section there are no removals to judge.
  if (!lint.options.coverage || !lint.uninstall_read) return;
  for (const Removal& removal : lint.removals) {
    if (removal.value == "@") continue;  // L013 says what that deletes
    if (std::any_of(lint.list_texts.begin(), lint.list_texts.end(),
                    [&](const auto& listed) { return listed.first == removal.entry; })) {
      continue;  // L023 says what that deletes
    }
    // A key removal counts when some section writes values at or below its key. A value removal
    // needs a write of that exact name to that exact key.
    const bool removes =
        removal.value.empty()
            ? std::any_of(lint.writes.begin(), lint.writes.end(),
                          [&](const Written& w) {
                            return !w.values.empty() && Contains(removal.key, w.key);
                          })
            : WritesValue(lint, removal.key, removal.value);
    if (removes) continue;
    lint.Report(removal.entry->line, "L025", Severity::kNote,
                "this entry removes nothing the script writes: no registry section writes " +
                    (removal.value.empty()
                         ? "to " + lint.Shown(removal.entry->name) + " or below it"
                         : "the value " +
                               lint.Shown(regscript::scan::QuotesStripped(removal.entry->value)) +
                               " to " + lint.Shown(removal.entry->name)) +
                    ". That is right for what an earlier version wrote; otherwise check the names",
                removal.entry->name_column);
  }
}

}  // namespace ardentix::lint
