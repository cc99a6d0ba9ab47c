// The lint's reading of a script against the profile reader's answers. For fuzzed file bytes, the
// sections and entries the lint reads (lint::ReadSections), with their lines, are what the
// reader's GetString (the model machine's GetPrivateProfileString) gives over the same bytes: the
// section list, the key list of each section it names and each value; every line number points
// at the header or entry line it was read from. The trace looks lines up with FindSection and
// FindKey, so those lookups land on the lint's lines too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lint/lint.h"
#include "fuzz/fuzz_machine.h"
#include "winrules/ascii.h"
#include "winrules/profile.h"

namespace profile = winrules::profile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const std::vector<ardentix::lint::ScriptSection> sections = ardentix::lint::ReadSections(script);
  const profile::Document doc = profile::Parse(script);
  const std::vector<profile::Line> lines = profile::Lines(script);
  // Every list and value fits: names and texts come from the file's bytes.
  const auto buffer_size = static_cast<std::uint32_t>(size + 8);
  std::vector<char> buffer(buffer_size);

  std::uint32_t count = profile::GetString(&doc, nullptr, nullptr, "", buffer.data(), buffer_size);
  std::vector<std::string> named;
  for (const auto& section : sections) {
    if (!section.name.empty()) named.push_back(section.name);
  }
  FUZZ_CHECK(profile::SplitList(std::string_view(buffer.data(), count)) == named,
             "the section list is not the lint's sections");

  for (std::size_t s = 0; s < sections.size(); ++s) {
    const auto& section = sections[s];
    FUZZ_CHECK(section.line >= 1 && static_cast<std::size_t>(section.line) <= lines.size(),
               "a section's line is not in the file");
    const profile::Line& header = lines[static_cast<std::size_t>(section.line) - 1];
    FUZZ_CHECK(header.kind == profile::LineKind::kHeader && header.name == section.name,
               "a section's line is not its header");
    for (const auto& entry : section.entries) {
      FUZZ_CHECK(entry.line > section.line && static_cast<std::size_t>(entry.line) <= lines.size(),
                 "an entry's line is not below its header");
      const profile::Line& line = lines[static_cast<std::size_t>(entry.line) - 1];
      FUZZ_CHECK(line.kind == profile::LineKind::kEntry && line.name == entry.name &&
                     profile::Unquote(line.value) == entry.value,
                 "an entry's line is not the entry");
    }
    if (section.name.empty()) continue;
    bool first = true;
    for (std::size_t t = 0; t < s && first; ++t) {
      first = !winrules::EqualsIgnoringCase(sections[t].name, section.name);
    }
    if (!first) continue;  // the reader reads only the first section of a name

    count = profile::GetString(&doc, section.name.c_str(), nullptr, "", buffer.data(), buffer_size);
    const std::vector<std::string> keys =
        profile::SplitList(std::string_view(buffer.data(), count));
    FUZZ_CHECK(keys.size() == section.entries.size(), "a key list is not the lint's entries");
    const profile::Section* traced = profile::FindSection(doc, section.name);
    FUZZ_CHECK(traced != nullptr && traced->line == section.line,
               "the trace finds the section on another line");
    for (std::size_t e = 0; e < keys.size(); ++e) {
      const auto& entry = section.entries[e];
      FUZZ_CHECK(keys[e] == entry.name, "a key list names another entry");
      // A repeated key reads the first one's text, from the first one's line.
      std::size_t f = 0;
      while (!winrules::EqualsIgnoringCase(section.entries[f].name, entry.name)) ++f;
      count = profile::GetString(&doc, section.name.c_str(), entry.name.c_str(), "\x01",
                                 buffer.data(), buffer_size);
      FUZZ_CHECK(std::string(buffer.data(), count) == section.entries[f].value,
                 "a value is not the lint's text");
      const profile::Entry* found = profile::FindKey(*traced, entry.name);
      FUZZ_CHECK(found != nullptr && found->line == section.entries[f].line,
                 "the trace finds the entry on another line");
    }
  }
  return 0;
}
