// The checks, as tables by what they look at: each row is one small function of one rule, with
// the fixture that shows it (tests/cli/lint/). The rule's title is in the one rule table,
// regscript/script_rules.h. The walk runs a table's rows in order; findings are then ordered by
// line and column, so the order of rows matters only between findings at one place.
#pragma once

#include <span>
#include <vector>

#include "cli/lint/linter.h"

namespace ardentix::lint {

template <class Subject>
struct CheckRow {
  const char* rule;
  void (*check)(Lint& lint, const Subject& subject);
  const char* fixture;
};

template <class Subject>
using CheckTable = std::span<const CheckRow<Subject>>;

template <class Subject>
void RunChecks(CheckTable<Subject> table, Lint& lint, const Subject& subject) {
  for (const CheckRow<Subject>& row : table) row.check(lint, subject);
}

struct Script {};  // the script as a whole

extern const CheckTable<Script> kEncodingChecks;  // first: a file it finds is not read further
extern const CheckTable<Script> kScriptChecks;                 // before the walk
extern const CheckTable<ScriptSection> kPassedOverChecks;      // sections the engine passes over
extern const CheckTable<SectionWalk> kSectionChecks;           // before its entries
extern const CheckTable<KeyName> kKeyNameChecks;               // a section's or UNINSTALL name
extern const CheckTable<Text> kTextChecks;                     // every text the engine expands
extern const CheckTable<KeyPath> kKeyPathChecks;               // a section's, once scanned
extern const CheckTable<RegistryEntry> kRegistryEntryChecks;   // before its texts' checks
extern const CheckTable<RegistryEntry> kValueDataChecks;       // after them
extern const CheckTable<UninstallEntry> kUninstallEntryChecks;  // before its texts' checks
extern const CheckTable<UninstallEntry> kRemovalChecks;         // after them
extern const CheckTable<SectionWalk> kSectionEndChecks;        // after its entries
extern const CheckTable<Script> kWholeScriptChecks;            // after the walk

// Every row of every table, for the suite: each rule has a check and a fixture.
struct CheckListing {
  const char* rule;
  const char* fixture;
};
std::vector<CheckListing> AllChecks();

// The checks, by file. Each reports only its own rule.

// checks_file.cpp: the file, its lines and lists.
void CheckUtf16(Lint& lint, const Script&);                       // L016 (ends the run)
void CheckByteOrderMark(Lint& lint, const Script&);               // L016
void CheckUnreadLines(Lint& lint, const Script&);                 // L018
void CheckRepeatedSections(Lint& lint, const Script&);            // L015
void CheckSectionListLength(Lint& lint, const Script&);           // L008
void CheckEntryListLength(Lint& lint, const Script&);             // L008
void CheckEmptySection(Lint& lint, const SectionWalk& walk);      // L020
void CheckRepeatedEntries(Lint& lint, const SectionWalk& walk);   // L015
void CheckEmptyName(Lint& lint, const SectionWalk& walk);         // L017
void CheckBytes(Lint& lint, const SectionWalk& walk);             // L016
void CheckContextLength(Lint& lint, const Script&);               // L008
void CheckEmptyContext(Lint& lint, const Script&);                // L004
void CheckNothingToApply(Lint& lint, const Script&);              // L028

// checks_keys.cpp: root keys, key paths and what UNINSTALL deletes.
void CheckLookalikeSection(Lint& lint, const ScriptSection& section);  // L001
void CheckUnknownRoot(Lint& lint, const KeyName& key);                 // L001
void CheckNameGoesOn(Lint& lint, const KeyName& key);                  // L002
void CheckNoKeyBelowRoot(Lint& lint, const KeyName& key);              // L003
void CheckEmptyKeyPath(Lint& lint, const KeyPath& key);                // L003
void CheckUnwritableRoot(Lint& lint, const KeyName& key);              // L027
void CheckRemovedAt(Lint& lint, const UninstallEntry& entry);          // L013
void CheckRootOrSharedTree(Lint& lint, const UninstallEntry& entry);   // L014

// checks_text.cpp: macros, backslash runs and lengths, in every text the engine expands.
void CheckFailingMacro(Lint& lint, const Text& text);       // L004
void CheckLiteralDollar(Lint& lint, const Text& text);      // L005
void CheckShortForm(Lint& lint, const Text& text);          // L019
void CheckBackslashAfterMacro(Lint& lint, const Text& text);  // L006
void CheckBackslashRuns(Lint& lint, const Text& text);      // L007
void CheckExpandedLength(Lint& lint, const Text& text);     // L008
void CheckValueNameLength(Lint& lint, const RegistryEntry& entry);   // L008
void CheckDataLength(Lint& lint, const RegistryEntry& entry);        // L008
void CheckUninstallTextLength(Lint& lint, const UninstallEntry& entry);  // L008

// checks_data.cpp: value data and quotes.
void CheckDefaultDword(Lint& lint, const RegistryEntry& entry);     // L011
void CheckStringDword(Lint& lint, const RegistryEntry& entry);      // L010
void CheckDwordInText(Lint& lint, const RegistryEntry& entry);      // L012
void CheckDwordNumber(Lint& lint, const RegistryEntry& entry);      // L009
void CheckValueNameQuote(Lint& lint, const RegistryEntry& entry);   // L022
void CheckReaderQuotes(Lint& lint, const RegistryEntry& entry);     // L021
void CheckEngineQuote(Lint& lint, const RegistryEntry& entry);      // L022
void CheckRemovalReaderQuotes(Lint& lint, const UninstallEntry& entry);  // L021
void CheckRemovalEngineQuote(Lint& lint, const UninstallEntry& entry);   // L022

// coverage.cpp: what the registry sections write against what UNINSTALL removes.
void NoteListText(Lint& lint, const UninstallEntry& entry);  // L023, reported by the next
void CheckListTexts(Lint& lint, const Script&);              // L023
void CheckLeftBehind(Lint& lint, const Script&);             // L024
void CheckRemovesNothing(Lint& lint, const Script&);         // L025

}  // namespace ardentix::lint
