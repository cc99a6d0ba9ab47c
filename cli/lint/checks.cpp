// The tables of checks. Within a table, rows run in order; between tables, the walk's order
// decides (linter.cpp). Order matters only between findings at one line and column.
#include "cli/lint/checks.h"

namespace ardentix::lint {

namespace {

// Run on the whole script before the section walk; rule L008 has two rows here, one for the length
// of the section list and one for the entry list, both with the same fixture.
const CheckRow<Script> kScript[] = {
    {"L016", CheckByteOrderMark, "L016-byte-order-mark.srg"},
    {"L018", CheckUnreadLines, "L018-unread-lines.srg"},
    {"L015", CheckRepeatedSections, "L015-duplicates.srg"},
    {"L008", CheckSectionListLength, "L008-limits.srg"},
    {"L008", CheckEntryListLength, "L008-limits.srg"},
};

// Run on each section that the engine passes over instead of walking its entries.
const CheckRow<ScriptSection> kPassedOver[] = {
    {"L001", CheckLookalikeSection, "L001-not-a-root.srg"},
};

// Run on each walked section before any of its entries are checked.
const CheckRow<SectionWalk> kSection[] = {
    {"L020", CheckEmptySection, "L020-empty-section.srg"},
    {"L015", CheckRepeatedEntries, "L015-duplicates.srg"},
    {"L017", CheckEmptyName, "L017-empty-name.srg"},
};

// Run on each section name and each UNINSTALL name, so L001 and L003 can fire for either kind of
// key name.
const CheckRow<KeyName> kKeyName[] = {
    {"L001", CheckUnknownRoot, "L001-not-a-root.srg"},
    {"L002", CheckNameGoesOn, "L002-root-goes-on.srg"},
    {"L003", CheckNoKeyBelowRoot, "L003-no-key-below-root.srg"},
    {"L027", CheckUnwritableRoot, "L027-performance-data.srg"},
};

// Run on every text the engine expands. Rows run top to bottom, so where two rows report at one
// line and column, the earlier row's finding comes first.
const CheckRow<Text> kText[] = {
    {"L004", CheckFailingMacro, "L004-failing-macro.srg"},
    {"L005", CheckLiteralDollar, "L005-dollar-meant-literally.srg"},
    {"L019", CheckShortForm, "L019-short-form.srg"},
    {"L006", CheckBackslashAfterMacro, "L006-backslash-after-macro.srg"},
    {"L007", CheckBackslashRuns, "L007-backslash-runs.srg"},
    {"L008", CheckExpandedLength, "L008-limits.srg"},
};

const CheckRow<KeyPath> kKeyPath[] = {
    {"L003", CheckEmptyKeyPath, "L003-no-key-below-root.srg"},
};

// Run on each registry entry before the checks of its texts. The value-name quote row (L022) comes
// before the reader-quote row (L021) and the engine-quote row for the data.
const CheckRow<RegistryEntry> kRegistryEntry[] = {
    {"L008", CheckValueNameLength, "L008-limits.srg"},
    {"L022", CheckValueNameQuote, "L022-engine-quote.srg"},
    {"L021", CheckReaderQuotes, "L021-reader-quotes.srg"},
    {"L022", CheckEngineQuote, "L022-engine-quote.srg"},
    {"L008", CheckDataLength, "L008-limits.srg"},
};

// Run on each registry entry after the checks of its texts.
const CheckRow<RegistryEntry> kValueData[] = {
    {"L011", CheckDefaultDword, "L011-default-dword.srg"},
    {"L010", CheckStringDword, "L010-dword-capitals.srg"},
    {"L012", CheckDwordInText, "L012-dword-in-text.srg"},
    {"L009", CheckDwordNumber, "L009-dword-number.srg"},
};

const CheckRow<UninstallEntry> kUninstallEntry[] = {
    {"L008", CheckUninstallTextLength, "L008-limits.srg"},
};

// NoteListText only records list texts; CheckListTexts in kWholeScript reports them, so it depends
// on this table having run for every entry during the walk.
const CheckRow<UninstallEntry> kRemoval[] = {
    {"L021", CheckRemovalReaderQuotes, "L021-reader-quotes.srg"},
    {"L022", CheckRemovalEngineQuote, "L022-engine-quote.srg"},
    {"L013", CheckRemovedAt, "L013-uninstall-at.srg"},
    {"L023", NoteListText, "L023-uninstall-list.srg"},
    {"L014", CheckRootOrSharedTree, "L014-shared-tree.srg"},
};

const CheckRow<SectionWalk> kSectionEnd[] = {
    {"L016", CheckBytes, "L016-non-ascii.srg"},
};

// Run once after the walk, when every note and section count from the walk is available.
const CheckRow<Script> kWholeScript[] = {
    {"L008", CheckContextLength, "L008-limits.srg"},
    {"L004", CheckEmptyContext, "L004-failing-macro.srg"},
    {"L028", CheckNothingToApply, "L028-nothing-to-apply.srg"},
    {"L023", CheckListTexts, "L023-uninstall-list.srg"},
    {"L024", CheckLeftBehind, "L024-left-behind.srg"},
    {"L025", CheckRemovesNothing, "L025-removes-nothing.srg"},
};

// Run first of all; once CheckUtf16 finds its case, the file is not read further.
const CheckRow<Script> kEncoding[] = {
    {"L016", CheckUtf16, "L016-byte-order-mark.srg"},
};

}  // namespace

// Each span covers the whole of its local array, with its length taken from the array, which lives
// as long as the program.
const CheckTable<Script> kEncodingChecks = kEncoding;
const CheckTable<Script> kScriptChecks = kScript;
const CheckTable<ScriptSection> kPassedOverChecks = kPassedOver;
const CheckTable<SectionWalk> kSectionChecks = kSection;
const CheckTable<KeyName> kKeyNameChecks = kKeyName;
const CheckTable<Text> kTextChecks = kText;
const CheckTable<KeyPath> kKeyPathChecks = kKeyPath;
const CheckTable<RegistryEntry> kRegistryEntryChecks = kRegistryEntry;
const CheckTable<RegistryEntry> kValueDataChecks = kValueData;
const CheckTable<UninstallEntry> kUninstallEntryChecks = kUninstallEntry;
const CheckTable<UninstallEntry> kRemovalChecks = kRemoval;
const CheckTable<SectionWalk> kSectionEndChecks = kSectionEnd;
const CheckTable<Script> kWholeScriptChecks = kWholeScript;

// Lists every row in the order the tables run, so a rule with several rows, such as L008, appears
// several times. The generic lambda accepts tables of any subject type.
std::vector<CheckListing> AllChecks() {
  std::vector<CheckListing> all;
  const auto add = [&all](const auto& table) {
    for (const auto& row : table) all.push_back({row.rule, row.fixture});
  };
  add(kEncodingChecks);
  add(kScriptChecks);
  add(kPassedOverChecks);
  add(kSectionChecks);
  add(kKeyNameChecks);
  add(kTextChecks);
  add(kKeyPathChecks);
  add(kRegistryEntryChecks);
  add(kValueDataChecks);
  add(kUninstallEntryChecks);
  add(kRemovalChecks);
  add(kSectionEndChecks);
  add(kWholeScriptChecks);
  // L026 has no table row because its check is in disable.cpp, so it is added by hand to give the
  // suite its fixture.
  all.push_back({"L026", "L026-lint-comments.srg"});  // the lint comments (disable.cpp)
  return all;
}

}  // namespace ardentix::lint
