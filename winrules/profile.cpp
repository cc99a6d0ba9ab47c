// Profile (INI) files: line classification shared by the reader and the in-place editor.
#include "winrules/profile.h"

#include "winrules/ascii.h"

#include <algorithm>

namespace winrules::profile {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}


// Fills the classification of `line` from `raw`, its bytes without the line break.
void Classify(std::string_view raw, Line& line) {
  const std::string_view cut = raw.substr(0, raw.find('\0'));
  const std::string_view text = Trim(cut);
  line.text = text;
  if (text.empty()) return;
  line.column = static_cast<std::size_t>(text.data() - raw.data()) + 1;
  if (text.front() == ';') {
    line.kind = LineKind::kComment;
    return;
  }
  if (text.front() == '[') {
    // The name ends at the first ']'; a header without one runs to the end of the line.
    const std::string_view rest = text.substr(1);
    const std::size_t close = rest.find(']');
    line.kind = LineKind::kHeader;
    line.closed = close != std::string_view::npos;
    line.name = Trim(rest.substr(0, close));
    return;
  }
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    line.kind = LineKind::kBare;
    line.name = text;
    return;
  }
  line.kind = LineKind::kEntry;
  line.name = Trim(text.substr(0, eq));
  line.value = Trim(text.substr(eq + 1));
}

// Calls f(Line) for each line of `bytes`; CRLF, LF and CR each end one line.
template <typename F>
void ForEachLine(std::string_view bytes, F&& f) {
  std::size_t pos = 0;
  int number = 0;
  while (pos < bytes.size()) {
    Line line;
    line.number = ++number;
    line.offset = pos;
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
    line.text_end = pos;
    if (pos < bytes.size()) {
      pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
    }
    line.end = pos;
    Classify(bytes.substr(line.offset, line.text_end - line.offset), line);
    f(line);
  }
}

std::string_view LineBreakOf(std::string_view bytes) {
  const std::size_t pos = bytes.find_first_of("\r\n");
  if (pos == std::string_view::npos) return "\r\n";
  if (bytes[pos] == '\n') return "\n";
  return (pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? "\r\n" : "\r";
}

// Names, each followed by its NUL, as one string (without the list's final NUL).
std::string SectionNames(const Document* doc) {
  std::string list;
  if (doc == nullptr) return list;
  for (const Section& s : doc->sections) {
    // A `[]` section can be read by the name "" but is not listed.
    if (s.name.empty()) continue;
    list += s.name;
    list += '\0';
  }
  return list;
}

std::string KeyNames(const Section& section) {
  std::string list;
  for (const Entry& e : section.entries) {
    if (!e.has_equals) continue;
    // An `=value` line lists as an empty name, which puts "\0\0" mid-list.
    list += e.key;
    list += '\0';
  }
  return list;
}

// `names` as built above; the list's final NUL is added here.
std::uint32_t CopyList(std::string_view names, char* buf, std::uint32_t n) {
  // A list that fills the buffer exactly counts as cut, as on Windows and Wine.
  if (names.size() + 1 < n) {
    std::copy_n(names.data(), names.size(), buf);
    buf[names.size()] = '\0';
    return static_cast<std::uint32_t>(names.size());
  }
  if (n < 2) {
    if (n == 1) buf[0] = '\0';
    return 0;
  }
  // Cut: n - 2 bytes of the list, then two NULs (Windows 2003 and later; Wine writes one).
  std::copy_n(names.data(), n - 2, buf);
  buf[n - 2] = '\0';
  buf[n - 1] = '\0';
  return n - 2;
}

std::uint32_t CopyValue(std::string_view value, char* buf, std::uint32_t n) {
  if (n == 0) return 0;
  const std::size_t len = std::min<std::size_t>(value.size(), n - 1);
  std::copy_n(value.data(), len, buf);
  buf[len] = '\0';
  return static_cast<std::uint32_t>(len);
}

// The default text loses trailing spaces (only spaces) but keeps leading ones.
std::string_view DefaultText(const char* def) {
  std::string_view d = def == nullptr ? std::string_view() : std::string_view(def);
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  return d;
}

}  // namespace

std::vector<Line> Lines(std::string_view file_bytes) {
  std::vector<Line> lines;
  ForEachLine(file_bytes, [&lines](const Line& line) { lines.push_back(line); });
  return lines;
}

Document Parse(std::string_view file_bytes) {
  Document doc;
  ForEachLine(file_bytes, [&doc](const Line& line) {
    switch (line.kind) {
      case LineKind::kHeader:
        doc.sections.push_back(Section{std::string(line.name), {}, {}, line.number});
        break;
      case LineKind::kEntry:
      case LineKind::kBare:
        // Lines before the first header belong to no section and are never read.
        if (!doc.sections.empty()) {
          doc.sections.back().entries.push_back(Entry{std::string(line.name),
                                                      std::string(line.value),
                                                      line.kind == LineKind::kEntry, line.number});
        }
        break;
      case LineKind::kBlank:
      case LineKind::kComment:
        break;
    }
  });
  Index(doc);
  return doc;
}

void Index(Document& doc) {
  doc.section_index.clear();
  doc.section_index.reserve(doc.sections.size());
  for (std::size_t i = 0; i < doc.sections.size(); ++i) {
    Section& s = doc.sections[i];
    doc.section_index.emplace(AsciiLowered(s.name), i);  // emplace keeps the first of a name
    s.key_index.clear();
    s.key_index.reserve(s.entries.size());
    for (std::size_t j = 0; j < s.entries.size(); ++j) {
      if (s.entries[j].has_equals) s.key_index.emplace(AsciiLowered(s.entries[j].key), j);
    }
  }
}

namespace {

// Looks a section up by its name as given: key lists do not trim the argument (measured).
const Section* FindSectionAsGiven(const Document& doc, std::string_view name) {
  if (!doc.section_index.empty()) {
    const auto it = doc.section_index.find(AsciiLowered(name));
    return it == doc.section_index.end() ? nullptr : &doc.sections[it->second];
  }
  for (const Section& s : doc.sections) {
    if (EqualsIgnoringCase(s.name, name)) return &s;
  }
  return nullptr;
}

}  // namespace

const Section* FindSection(const Document& doc, std::string_view name) {
  return FindSectionAsGiven(doc, Trim(name));
}

const Entry* FindKey(const Section& section, std::string_view key) {
  key = Trim(key);
  if (!key.empty() && key.front() == ';') return nullptr;
  if (!section.key_index.empty()) {
    const auto it = section.key_index.find(AsciiLowered(key));
    return it == section.key_index.end() ? nullptr : &section.entries[it->second];
  }
  for (const Entry& e : section.entries) {
    if (e.has_equals && EqualsIgnoringCase(e.key, key)) return &e;
  }
  return nullptr;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::uint32_t GetString(const Document* doc, const char* section, const char* key, const char* def,
                        char* buf, std::uint32_t n) {
  if (n == 0) return 0;
  if (section == nullptr) return CopyList(SectionNames(doc), buf, n);

  const std::string_view def_text = DefaultText(def);
  if (key == nullptr) {
    const Section* sec = doc == nullptr ? nullptr : FindSectionAsGiven(*doc, section);
    const std::string names = sec == nullptr ? std::string() : KeyNames(*sec);
    // No keys (missing file or section, or none in it): an empty list, unless there is a default
    // text, which then comes back like a value.
    if (names.empty() && !def_text.empty()) return CopyValue(def_text, buf, n);
    return CopyList(names, buf, n);
  }
  const Section* sec = doc == nullptr ? nullptr : FindSection(*doc, section);
  const Entry* entry = sec == nullptr ? nullptr : FindKey(*sec, key);
  return CopyValue(entry == nullptr ? def_text : Unquote(entry->value), buf, n);
}

std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> names;
  for (std::size_t end = list.find('\0'); end != std::string_view::npos; end = list.find('\0')) {
    names.emplace_back(list.substr(0, end));
    list.remove_prefix(end + 1);
  }
  return names;
}

std::optional<std::string> Write(const std::string* old_bytes, const char* section,
                                 const char* key, const char* value) {
  if (section == nullptr) return std::nullopt;
  const std::string_view sec_name = Trim(section);
  const std::string_view key_name = key == nullptr ? std::string_view() : Trim(key);

  if (old_bytes == nullptr) {
    // Deleting from a missing file succeeds without creating it.
    if (key == nullptr || value == nullptr) return std::nullopt;
    return "[" + std::string(sec_name) + "]\r\n" + std::string(key_name) + "=" + value + "\r\n";
  }

  const std::string_view text = *old_bytes;
  const std::string_view eol = LineBreakOf(text);
  const std::vector<Line> lines = Lines(text);

  // The first section of the name, its last entry line, and the entry for the key.
  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kHeader && EqualsIgnoringCase(lines[i].name, sec_name)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    if (key == nullptr || value == nullptr) return std::nullopt;
    std::string out(text);
    if (!out.empty() && out.back() != '\r' && out.back() != '\n') out += eol;
    out += "[";
    out += sec_name;
    out += "]";
    out += eol;
    out += key_name;
    out += "=";
    out += value;
    out += eol;
    return out;
  }
  std::size_t last = header;
  std::size_t found = lines.size();
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const Line& info = lines[i];
    if (info.kind == LineKind::kHeader) break;
    if (info.kind == LineKind::kEntry || info.kind == LineKind::kBare) last = i;
    if (key != nullptr && found == lines.size() && info.kind == LineKind::kEntry &&
        EqualsIgnoringCase(info.name, key_name)) {
      found = i;
    }
  }

  if (key == nullptr) {
    // The header through the last entry line goes; comments and blank lines after it are left
    // to whatever follows.
    return std::string(text.substr(0, lines[header].offset)) +
           std::string(text.substr(lines[last].end));
  }
  if (value == nullptr) {
    if (found == lines.size()) return std::nullopt;
    return std::string(text.substr(0, lines[found].offset)) +
           std::string(text.substr(lines[found].end));
  }
  if (found != lines.size()) {
    // The file's spelling of the key stays; the line keeps its line break.
    const Line& line = lines[found];
    return std::string(text.substr(0, line.offset)) + std::string(line.name) + "=" + value +
           std::string(text.substr(line.text_end));
  }
  const Line& after = lines[last];
  std::string out(text.substr(0, after.end));
  if (after.end == after.text_end) out += eol;  // the last line of the file had no line break
  out += key_name;
  out += "=";
  out += value;
  out += eol;
  out += text.substr(after.end);
  return out;
}

}  // namespace winrules::profile
