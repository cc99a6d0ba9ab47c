// A script as the profile reader delivers it: its sections and entries come from the reader's
// own parser, and the lines around them from the same classification.
#include "cli/lint/script.h"

#include <algorithm>

#include "winrules/ascii.h"
#include "winrules/profile.h"

namespace ardentix::lint {

namespace profile = winrules::profile;

// Lines and sections come from two passes of the reader over the same bytes. column_in turns a
// view into `script` into a 1-based column by subtracting the start of its line, so `part` must
// point into `script`.
std::vector<ScriptSection> ReadSections(std::string_view script) {
  // The columns come from the same reader's classification of each line.
  const std::vector<profile::Line> lines = profile::Lines(script);
  const auto column_in = [&](int number, std::string_view part) {
    const profile::Line& line = lines[static_cast<std::size_t>(number - 1)];
    return static_cast<int>(part.data() - script.data() - line.offset + 1);
  };
  std::vector<ScriptSection> sections;
  for (const profile::Section& section : profile::Parse(script).sections) {
    ScriptSection& read = sections.emplace_back(ScriptSection{section.line, section.name, {}});
    const profile::Line& header = lines[static_cast<std::size_t>(section.line - 1)];
    // For `[]` the reader gives no name view, so the column is the byte after the '[' at the
    // line's first non-blank column.
    read.name_column = header.name.empty() ? static_cast<int>(header.column) + 1
                                           : column_in(section.line, header.name);
    for (const profile::Entry& entry : section.entries) {
      // Lines without '=' are not entries here; ReadScriptFile records them as bare lines.
      if (!entry.has_equals) continue;
      const profile::Line& line = lines[static_cast<std::size_t>(entry.line - 1)];
      const std::string_view value = profile::Unquote(entry.value);
      int value_column = static_cast<int>(line.column);
      if (!line.value.empty()) {
        // When unquoting shortened the value, one is added to step past the opening quote: for
        // `"abc"` the column moves from the quote to the 'a'.
        value_column = column_in(entry.line, line.value) + (value.size() < entry.value.size());
      } else if (const std::size_t equals = line.text.find('='); equals != line.text.npos) {
        value_column = column_in(entry.line, line.text.substr(equals + 1));
      }
      read.entries.push_back(ScriptEntry{entry.line, entry.key, std::string(value),
                                         static_cast<int>(line.column), value_column,
                                         entry.value});
    }
  }
  return sections;
}

// `in_section` turns on at the first header and never turns off, so only lines before any header
// count as orphans. Entry and bare lines inside a section differ only in that bare lines are
// recorded.
ScriptFile ReadScriptFile(std::string_view bytes) {
  ScriptFile file;
  file.sections = ReadSections(bytes);
  bool in_section = false;
  for (const profile::Line& line : profile::Lines(bytes)) {
    file.lines.emplace_back(line.number, std::string(line.text));
    // Columns are kept at least 1 so that a blank line still gives a usable column.
    file.columns.push_back(std::max(1, static_cast<int>(line.column)));
    file.comments.push_back(line.kind == profile::LineKind::kComment);
    switch (line.kind) {
      case profile::LineKind::kHeader:
        in_section = true;
        if (!line.closed) file.unclosed_headers.push_back(line.number);
        break;
      case profile::LineKind::kEntry:
      case profile::LineKind::kBare:
        if (!in_section) {
          file.orphan_lines.push_back(line.number);
        } else if (line.kind == profile::LineKind::kBare) {
          file.bare_lines.push_back(line.number);
        }
        break;
      case profile::LineKind::kBlank:
      case profile::LineKind::kComment:
        break;
    }
  }
  return file;
}

namespace {

// The first of `seen` whose name is `name`, ASCII case folded, or null.
template <class Item>
const Item* FirstNamed(const std::vector<const Item*>& seen, std::string_view name) {
  const auto first = std::find_if(seen.begin(), seen.end(), [&](const Item* item) {
    return winrules::EqualsIgnoringCase(item->name, name);
  });
  return first == seen.end() ? nullptr : *first;
}

}  // namespace

// An empty name is skipped outright. A later name equal to an earlier one with ASCII letter case
// ignored becomes a repeat pointing at that earlier section; for [HKCR\A] then [hkcr\a], the
// second is a repeat.
Listing ListSections(const std::vector<ScriptSection>& sections) {
  Listing listing;
  for (const ScriptSection& section : sections) {
    if (section.name.empty()) continue;
    if (const ScriptSection* first = FirstNamed(listing.sections, section.name)) {
      listing.repeats.push_back({&section, first});
    } else {
      listing.sections.push_back(&section);
    }
  }
  return listing;
}

// The walk stops at the first entry with an empty name. With five entries and the empty name at
// index 2, `after_end` is 5 - 2 - 1 = 2. Repeats are gathered only among the entries before that
// end.
Reach ReachEntries(const ScriptSection& section) {
  Reach reach;
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    const ScriptEntry& entry = section.entries[i];
    if (entry.name.empty()) {
      reach.end = &entry;
      reach.after_end = section.entries.size() - i - 1;
      break;
    }
    if (const ScriptEntry* first = FirstNamed(reach.entries, entry.name)) {
      reach.repeats.push_back({&entry, first});
    } else {
      reach.entries.push_back(&entry);
    }
  }
  return reach;
}

}  // namespace ardentix::lint
