// A script as the profile reader delivers it and the engine walks it: the sections, entries and
// lines, and the one home of the reader's rule that the first section or entry of a name wins
// and an empty entry name ends its section's list.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/lint/lint.h"

namespace ardentix::lint {

// The file as the profile reader sees it, with the lines around its sections and entries.
struct ScriptFile {
  std::vector<ScriptSection> sections;  // `[]` included: it is unreachable but holds lines
  std::vector<int> bare_lines;          // lines inside a section that hold no '='
  std::vector<int> orphan_lines;        // non-comment lines before the first section
  std::vector<int> unclosed_headers;
  std::vector<std::pair<int, std::string>> lines;  // every line's text, for the byte checks
  std::vector<int> columns;    // every line's first non-blank column (its first when blank)
  std::vector<bool> comments;  // every line: a comment the reader ignores
};

ScriptFile ReadScriptFile(std::string_view bytes);

// A later section or entry whose name (ASCII case folded) an earlier one already has: the reader
// gives the first one's, so the later one is never read.
template <class Item>
struct Repeat {
  const Item* repeat;
  const Item* first;
};

// The sections the reader lists, in file order: the first of each name; `[]` never.
struct Listing {
  std::vector<const ScriptSection*> sections;
  std::vector<Repeat<ScriptSection>> repeats;
};
Listing ListSections(const std::vector<ScriptSection>& sections);

// The entries of a section that the engine reaches, in its order: the first of each name, up to
// the first entry with an empty name, which ends the list the reader hands over.
struct Reach {
  std::vector<const ScriptEntry*> entries;
  std::vector<Repeat<ScriptEntry>> repeats;  // before the end
  const ScriptEntry* end = nullptr;          // the entry with the empty name, if any
  std::size_t after_end = 0;                 // how many entries follow it
};
Reach ReachEntries(const ScriptSection& section);

}  // namespace ardentix::lint
