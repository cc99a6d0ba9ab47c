// The model machine's profile-file reader on fuzzed file bytes: the section list, a key list of a
// section of the file, a key list of any name, and one value, each into a buffer of random size;
// then one edit read back. Checks that nothing is written past the size, that the count stays
// within it, that lists end with two NULs where there is room, and that the indexed lookups give
// what a plain scan of the parsed file gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "winrules/ascii.h"
#include "winrules/profile.h"

namespace {

namespace profile = winrules::profile;

constexpr std::size_t kGuardSize = 16;       // bytes past the buffer that must stay untouched
constexpr unsigned char kPoison = 0xA5;
constexpr std::size_t kMaxNameLength = 40;   // fuzzed section, key and default texts
constexpr std::uint32_t kEngineBlocks[] = {32768, 1024, 512, 260};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A buffer of the given size with poisoned guard bytes behind it.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::uint32_t size) : size_(size), bytes_(size + kGuardSize, kPoison) {}
  char* data() { return size_ == 0 ? nullptr : reinterpret_cast<char*>(bytes_.data()); }
  const char* data() const {
    return size_ == 0 ? nullptr : reinterpret_cast<const char*>(bytes_.data());
  }
  std::uint32_t size() const { return size_; }
  char at(std::size_t i) const { return static_cast<char>(bytes_[i]); }
  void CheckGuard(const char* read) const {
    for (std::size_t i = size_; i < bytes_.size(); ++i) {
      FUZZ_CHECK(bytes_[i] == kPoison, std::string(read) + ": wrote past the buffer size");
    }
  }

 private:
  std::uint32_t size_;
  std::vector<unsigned char> bytes_;
};

std::uint32_t BufferSize(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return input.ConsumeIntegralInRange<std::uint32_t>(0, 8);
    case 1: return input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
    case 2: return input.ConsumeIntegralInRange<std::uint32_t>(0, 2100);
    default: return input.PickValueInArray(kEngineBlocks);
  }
}

// A fuzzed C string: the bytes up to the first NUL.
std::string FuzzedText(FuzzedDataProvider& input) {
  std::string text = input.ConsumeRandomLengthString(kMaxNameLength);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A name the file has, respelled, or a fuzzed one.
std::string PickName(FuzzedDataProvider& input, const std::vector<std::string>& names) {
  if (names.empty() || input.ConsumeBool()) return FuzzedText(input);
  std::string name = names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
  if (input.ConsumeBool()) {
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (input.ConsumeBool()) name = " " + name + "\t";
  return name;
}

// The rules every list read keeps: the count within the size, the list's last name followed by a
// NUL and the list ended by a second one when there is room, the names those the file gives.
void CheckList(const char* read, const GuardedBuffer& buffer, std::uint32_t count,
               const std::vector<std::string>& expected) {
  buffer.CheckGuard(read);
  const std::uint32_t n = buffer.size();
  if (n == 0) {
    FUZZ_CHECK(count == 0, std::string(read) + ": count for an empty buffer");
    return;
  }
  FUZZ_CHECK(count < n, std::string(read) + ": count not below the size");
  FUZZ_CHECK(buffer.at(count) == '\0', std::string(read) + ": no NUL after the list");
  if (n >= 2 && count > 0) {
    const bool whole = buffer.at(count - 1) == '\0';
    const bool cut = count + 1 < n && buffer.at(count + 1) == '\0';
    FUZZ_CHECK(whole || cut, std::string(read) + ": list not ended by two NULs");
  }
  const std::vector<std::string> names =
      profile::SplitList(std::string_view(buffer.data(), count));
  FUZZ_CHECK(names.size() <= expected.size(), std::string(read) + ": more names than the file");
  for (std::size_t i = 0; i < names.size(); ++i) {
    FUZZ_CHECK(names[i] == expected[i], std::string(read) + ": names differ from the file's");
  }
  // Only the last name may be cut, and only when the list did not fit.
  const bool fits = [&] {
    std::size_t total = 0;
    for (const std::string& name : expected) total += name.size() + 1;
    return total + 1 < n;
  }();
  if (fits) {
    FUZZ_CHECK(names.size() == expected.size(), std::string(read) + ": a list that fits was cut");
    // A trailing NUL-terminated cut name would have shown as a shorter name above.
  } else {
    FUZZ_CHECK(count == n - 2 || (n < 2 && count == 0), std::string(read) + ": cut list's count");
  }
}

// A value read: the text and its NUL within the size, the count its length.
void CheckValue(const char* read, const GuardedBuffer& buffer, std::uint32_t count,
                std::string_view expected) {
  buffer.CheckGuard(read);
  const std::uint32_t n = buffer.size();
  if (n == 0) {
    FUZZ_CHECK(count == 0, std::string(read) + ": count for an empty buffer");
    return;
  }
  FUZZ_CHECK(count < n, std::string(read) + ": count not below the size");
  FUZZ_CHECK(buffer.at(count) == '\0', std::string(read) + ": no NUL after the value");
  const std::size_t length = std::min<std::size_t>(expected.size(), n - 1);
  FUZZ_CHECK(count == length, std::string(read) + ": count is not the value's length");
  for (std::size_t i = 0; i < length; ++i) {
    FUZZ_CHECK(buffer.at(i) == expected[i], std::string(read) + ": value differs from the file's");
  }
}

// Plain scans of the parsed file, to hold the indexed lookups against.
const profile::Section* ScanSection(const profile::Document& doc, std::string_view name) {
  for (const profile::Section& section : doc.sections) {
    if (winrules::EqualsIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

std::vector<std::string> KeyNames(const profile::Section* section) {
  std::vector<std::string> names;
  if (section == nullptr) return names;
  for (const profile::Entry& entry : section->entries) {
    if (entry.has_equals) names.push_back(entry.key);
  }
  return names;
}

std::string DefaultText(const char* def) {
  std::string text = def == nullptr ? "" : def;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::optional<std::string> ScanValue(const profile::Document& doc, std::string_view section_name,
                                     std::string_view key) {
  const profile::Section* section = ScanSection(doc, Trim(section_name));
  key = Trim(key);
  if (section == nullptr || (!key.empty() && key.front() == ';')) return std::nullopt;
  for (const profile::Entry& entry : section->entries) {
    if (entry.has_equals && winrules::EqualsIgnoringCase(entry.key, key)) {
      return std::string(profile::Unquote(entry.value));
    }
  }
  return std::nullopt;
}

// A name, key or value that a write puts on one line and a read gives back unchanged.
bool IsPlainText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void CheckWriteReadsBack(FuzzedDataProvider& input, const std::string& file,
                         const std::vector<std::string>& sections) {
  const std::string section = PickName(input, sections);
  const std::string key = FuzzedText(input);
  const std::string value = FuzzedText(input);
  const std::optional<std::string> written =
      profile::Write(input.ConsumeBool() ? &file : nullptr, section.c_str(), key.c_str(),
                     value.c_str());
  FUZZ_CHECK(written.has_value(), "a write of a value wrote nothing");
  const std::string_view section_name = Trim(section);
  const std::string_view key_name = Trim(key);
  const bool readable =
      IsPlainText(section) && IsPlainText(key) && IsPlainText(value) && !section_name.empty() &&
      section_name.find(']') == std::string_view::npos &&
      key_name.find('=') == std::string_view::npos &&
      (key_name.empty() || (key_name.front() != ';' && key_name.front() != '[')) &&
      Trim(value) == value && profile::Unquote(value) == value;
  if (!readable) return;
  const profile::Document doc = profile::Parse(*written);
  const std::optional<std::string> found = ScanValue(doc, section, key);
  FUZZ_CHECK(found.has_value() && *found == value, "a written value does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The reads' parameters come from the end of the input, the file is what remains before them.
  const std::uint32_t sizes[] = {BufferSize(input), BufferSize(input), BufferSize(input),
                                 BufferSize(input)};
  const std::size_t parameters = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::vector<std::uint8_t> choices = input.ConsumeBytes<std::uint8_t>(parameters);
  const std::string file = input.ConsumeRemainingBytesAsString();
  FuzzedDataProvider choose(choices.data(), choices.size());

  profile::Document doc = profile::Parse(file);
  // Half the time the lookups scan instead of using the indexes.
  if (choose.ConsumeBool()) {
    doc.section_index.clear();
    for (profile::Section& section : doc.sections) section.key_index.clear();
  }
  std::vector<std::string> section_names;
  for (const profile::Section& section : doc.sections) {
    if (!section.name.empty()) section_names.push_back(section.name);
  }
  const std::string def_text = FuzzedText(choose);
  const char* def = choose.ConsumeBool() ? def_text.c_str() : nullptr;

  {
    GuardedBuffer buffer(sizes[0]);
    const char* key = choose.ConsumeBool() ? "ignored" : nullptr;
    const std::uint32_t count =
        profile::GetString(&doc, nullptr, key, def, buffer.data(), buffer.size());
    CheckList("section list", buffer, count, section_names);
  }
  // Key lists: of a section the file has (respelled), and of any name. With nothing to list, a
  // default text comes back as a value.
  for (int read = 0; read < 2; ++read) {
    const std::string section =
        read == 0 ? PickName(choose, section_names) : FuzzedText(choose);
    GuardedBuffer buffer(sizes[1 + read]);
    const bool missing_file = read == 1 && choose.ConsumeBool();
    const profile::Document* source = missing_file ? nullptr : &doc;
    const std::uint32_t count =
        profile::GetString(source, section.c_str(), nullptr, def, buffer.data(), buffer.size());
    const std::vector<std::string> keys =
        KeyNames(source == nullptr ? nullptr : ScanSection(doc, section));
    if (keys.empty() && !DefaultText(def).empty()) {
      CheckValue("key list's default", buffer, count, DefaultText(def));
    } else {
      CheckList("key list", buffer, count, keys);
    }
  }
  {
    const std::string section = PickName(choose, section_names);
    const profile::Section* found = ScanSection(doc, Trim(section));
    const std::string key = PickName(choose, KeyNames(found));
    GuardedBuffer buffer(sizes[3]);
    const std::uint32_t count =
        profile::GetString(&doc, section.c_str(), key.c_str(), def, buffer.data(), buffer.size());
    const std::optional<std::string> value = ScanValue(doc, section, key);
    CheckValue("value", buffer, count, value ? *value : DefaultText(def));
  }
  CheckWriteReadsBack(choose, file, section_names);
  return 0;
}
