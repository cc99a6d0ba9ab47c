// The font resource file's layout: a DOS header whose stub is the text "This is a TrueType
// resource file", an NE header, and its resource table with the FONTDIR and font file entries.
#include "winrules/fontres.h"

#include <cstdint>

namespace winrules::fontres {
namespace {

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kDosStubSize = 64;
constexpr std::size_t kNewHeaderOffsetAt = 0x3c;  // e_lfanew
constexpr char kDosStub[] = "This is a TrueType resource file";
constexpr std::size_t kNeHeaderSize = 64;
constexpr std::size_t kResourceTableAt = 0x24;  // ne_rsrctab, from the NE header
constexpr std::uint16_t kAlignShift = 4;        // resources start on 16-byte boundaries
constexpr std::uint16_t kFontDirType = 0x8007;
constexpr std::uint16_t kFontFileType = 0x80cc;
constexpr std::uint16_t kResourceFlags = 0x0c50;  // moveable, shareable, preloaded
// FONTDIR: two words (the count of fonts and the font's ordinal), then the directory entry; its
// dfType lies after dfVersion (2 bytes), dfSize (4) and dfCopyright (60).
constexpr std::size_t kFontDirEntryAt = 4;
// The dfType word sits at byte 4 + 2 + 4 + 60 = 70 of the FONTDIR resource.
constexpr std::size_t kDirectoryTypeAt = kFontDirEntryAt + 2 + 4 + 60;
// The FONTDIR resource is 117 bytes, which Format pads to 128 with Aligned.
constexpr std::size_t kFontDirSize = kFontDirEntryAt + 113;  // the entry's fixed fields
constexpr std::uint16_t kScalableType = 0x4003;
constexpr std::uint16_t kHiddenMark = 0x80;

// Bytes are written little-endian. Writing past the end first grows the string with zeros, so
// callers may write ahead of its current size.
void PutWord(std::string* out, std::size_t at, std::uint16_t value) {
  if (out->size() < at + 2) out->resize(at + 2, '\0');
  (*out)[at] = static_cast<char>(value & 0xff);
  (*out)[at + 1] = static_cast<char>(value >> 8);
}

void PutLong(std::string* out, std::size_t at, std::uint32_t value) {
  PutWord(out, at, static_cast<std::uint16_t>(value & 0xffff));
  PutWord(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A read that would pass the end of `bytes` gives nullopt rather than a short value. Long needs
// both of its halves to be readable.
std::optional<std::uint32_t> Word(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return std::nullopt;
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::optional<std::uint32_t> Long(std::string_view bytes, std::size_t at) {
  const auto low = Word(bytes, at);
  const auto high = Word(bytes, at + 2);
  if (!low || !high) return std::nullopt;
  return *low | *high << 16;
}

// This rounds up to the next multiple of 16; for example, 70 becomes 80, while 0 and 16 stay as
// they are.
std::size_t Aligned(std::size_t offset) {
  const std::size_t unit = std::size_t{1} << kAlignShift;
  return (offset + unit - 1) / unit * unit;
}

}  // namespace

std::string Format(std::string_view font_file, bool hidden) {
  // The DOS header and its stub take 64 bytes each, so the NE header starts at byte 128, and
  // e_lfanew records that offset.
  const std::size_t ne = kDosHeaderSize + kDosStubSize;
  std::string out(ne + kNeHeaderSize, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  PutLong(&out, kNewHeaderOffsetAt, static_cast<std::uint32_t>(ne));
  out.replace(kDosHeaderSize, sizeof kDosStub - 1, kDosStub);
  out[ne] = 'N';
  out[ne + 1] = 'E';
  // ne_rsrctab is relative to the NE header, so the value 64 puts the resource table at 192.
  PutWord(&out, ne + kResourceTableAt, static_cast<std::uint16_t>(kNeHeaderSize));

  // The resource table: the shift, two types of one resource each, the end, the FONTDIR name.
  const std::size_t table = ne + kNeHeaderSize;
  // The table holds the shift word at 192 and the FONTDIR type header at 194, whose entry is at
  // 202. The font file type header follows at 214 with its entry at 222, then the terminating zero
  // word at 234 and the name at 236, which gives a table_end of 244.
  const std::size_t fontdir_name_entry = table + 2 + 8;
  const std::size_t file_name_entry = fontdir_name_entry + 12 + 8;
  const std::size_t table_end = file_name_entry + 12 + 2 + 8;
  PutWord(&out, table, kAlignShift);
  PutWord(&out, table + 2, kFontDirType);
  PutWord(&out, table + 4, 1);
  PutWord(&out, fontdir_name_entry + 12, kFontFileType);
  PutWord(&out, fontdir_name_entry + 14, 1);
  out.resize(table_end, '\0');
  // The string is the length-prefixed name, 7 and then "FONTDIR", and it fills the table's last 8
  // bytes.
  out.replace(table_end - 8, 8, "\x07" "FONTDIR");

  // For a 9-byte name such as "arial.ttf", the resource starts at Aligned(244) = 256 and takes
  // Aligned(10) = 16 bytes. The FONTDIR then starts at 272, and the output is 400 bytes long. The
  // +1 reserves the NUL that Parse looks for.
  const std::size_t file_at = Aligned(out.size());
  const std::size_t file_size = Aligned(font_file.size() + 1);
  const std::size_t fontdir_at = file_at + file_size;
  const std::size_t fontdir_size = Aligned(kFontDirSize);
  out.resize(fontdir_at + fontdir_size, '\0');
  // replace copies no terminator; the zero fill from the earlier resize supplies it.
  out.replace(file_at, font_file.size(), font_file);
  // The font count is 1, and the ordinal word after it stays zero.
  PutWord(&out, fontdir_at, 1);
  PutWord(&out, fontdir_at + kFontDirEntryAt, 0x200);  // dfVersion
  PutLong(&out, fontdir_at + kFontDirEntryAt + 2, static_cast<std::uint32_t>(kFontDirSize));
  PutWord(&out, fontdir_at + kDirectoryTypeAt,
          static_cast<std::uint16_t>(kScalableType | (hidden ? kHiddenMark : 0)));

  // Offsets and sizes are stored in 16-byte units. Both are aligned, so the shift drops no bits;
  // for example, 272 is stored as 17.
  const auto name_entry = [&](std::size_t at, std::size_t offset, std::size_t size,
                              std::uint16_t id) {
    PutWord(&out, at, static_cast<std::uint16_t>(offset >> kAlignShift));
    PutWord(&out, at + 2, static_cast<std::uint16_t>(size >> kAlignShift));
    PutWord(&out, at + 4, kResourceFlags);
    PutWord(&out, at + 6, id);
  };
  name_entry(fontdir_name_entry, fontdir_at, fontdir_size, 0x2c);
  name_entry(file_name_entry, file_at, file_size, 0x8001);
  return out;
}

std::optional<FontResource> Parse(std::string_view bytes) {
  if (bytes.substr(0, 2) != "MZ") return std::nullopt;
  const auto ne = Long(bytes, kNewHeaderOffsetAt);
  // substr near the end returns fewer than two bytes, so a header offset at or just before the end
  // fails the "NE" test.
  if (!ne || *ne > bytes.size() || bytes.substr(*ne, 2) != "NE") return std::nullopt;
  const auto table_offset = Word(bytes, *ne + kResourceTableAt);
  if (!table_offset) return std::nullopt;
  std::size_t at = *ne + *table_offset;
  const auto shift = Word(bytes, at);
  // A shift of at most 15 keeps each 16-bit offset or length, once shifted, below 2^31.
  if (!shift || *shift > 15) return std::nullopt;
  at += 2;
  std::optional<std::string_view> fontdir, file;
  // Each type: its id, the count of its resources, four reserved bytes, then 12 bytes for each.
  for (;;) {
    const auto type = Word(bytes, at);
    if (!type) return std::nullopt;
    if (*type == 0) break;
    const auto count = Word(bytes, at + 2);
    if (!count) return std::nullopt;
    at += 8;
    // Every entry is stepped over, including entries of other types. Only a type word of 0 ends
    // the table.
    for (std::uint32_t i = 0; i < *count; ++i, at += 12) {
      const auto offset = Word(bytes, at);
      const auto length = Word(bytes, at + 2);
      if (!offset || !length) return std::nullopt;
      const std::size_t start = static_cast<std::size_t>(*offset) << *shift;
      const std::size_t size = static_cast<std::size_t>(*length) << *shift;
      // The check is written as a subtraction so that start plus size cannot overflow.
      if (start > bytes.size() || size > bytes.size() - start) return std::nullopt;
      // When a type appears more than once, the first resource of that type is kept.
      if (*type == kFontDirType && !fontdir) fontdir = bytes.substr(start, size);
      if (*type == kFontFileType && !file) file = bytes.substr(start, size);
    }
  }
  if (!fontdir || !file) return std::nullopt;
  const auto directory_type = Word(*fontdir, kDirectoryTypeAt);
  const std::size_t end = file->find('\0');
  // A FONTDIR too short to hold dfType, or a name that is empty or has no NUL inside the resource,
  // rejects the file.
  if (!directory_type || end == std::string_view::npos || end == 0) return std::nullopt;
  return FontResource{std::string(file->substr(0, end)), (*directory_type & kHiddenMark) != 0};
}

}  // namespace winrules::fontres
