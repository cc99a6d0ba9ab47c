// Code pages 1251 and 1252: the bytes 0x80 to 0xFF and their Unicode code points.
#include "winrules/codepage.h"

namespace winrules::codepage {
namespace {

// Unicode code points of the bytes 0x80 to 0xBF; 0 where the code page has no character.
// 0xC0 to 0xFF are Latin-1 in 1252 and the Cyrillic capitals and small letters in 1251.
const std::uint16_t kHigh1252[64] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, 0x00A0,
    0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
};
// The 1251 table follows the same layout as the 1252 one, indexed by byte minus 0x80, with 0 where
// the code page has no character.
const std::uint16_t kHigh1251[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};
// CodePoint returns this for a table gap, and ByteOf maps it back to no byte, so an unmapped byte
// never round-trips to itself.
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Length of a UTF-8 sequence of two to four bytes at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  // The caller passes only non-ASCII leads, so a lead below 0xC2 or above 0xF4 gets length 0.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 0;
  // A sequence cut off by the end of the text is rejected before any continuation byte is read.
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The code point of the UTF-8 sequence of `length` bytes at the start of `text`.
std::uint32_t Utf8Point(std::string_view text, std::size_t length) {
  std::uint32_t point = static_cast<unsigned char>(text[0]);
  if (length == 1) return point;
  // Strips the lead's length marker bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // For example, D0 AF gives (0x10 << 6) | 0x2F = 0x42F.
  point &= 0x3Fu >> (length - 1);
  for (std::size_t k = 1; k < length; ++k) {
    point = (point << 6) | (static_cast<unsigned char>(text[k]) & 0x3Fu);
  }
  return point;
}

}  // namespace

bool Known(int code_page) { return code_page == 1251 || code_page == 1252; }

std::uint32_t CodePoint(unsigned char byte, int code_page) {
  if (byte < 0x80) return byte;
  if (byte < 0xC0) {
    // A zero in the table means the code page has no character there, so it becomes U+FFFD.
    const std::uint16_t point = (code_page == 1251 ? kHigh1251 : kHigh1252)[byte - 0x80];
    return point == 0 ? kReplacementCharacter : point;
  }
  // In 1251, 0xC0 to 0xFF run on from U+0410 (0xCF gives 0x041F). In 1252 they equal their Latin-1
  // code points.
  return code_page == 1251 ? 0x0410u + (byte - 0xC0u) : byte;
}

void AppendUtf8(std::uint32_t point, std::string* out) {
  // Picks the shortest UTF-8 form for the range. For example, 0x20AC writes E2 82 AC.
  if (point < 0x80) {
    *out += static_cast<char>(point);
  } else if (point < 0x800) {
    *out += static_cast<char>(0xC0 | (point >> 6));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out += static_cast<char>(0xE0 | (point >> 12));
    *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (point >> 18));
    *out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string ToUtf8(std::string_view bytes, int code_page) {
  std::string out;
  // Every byte maps to some code point, so this conversion cannot fail. Table gaps come out as
  // U+FFFD.
  for (const char c : bytes) AppendUtf8(CodePoint(static_cast<unsigned char>(c), code_page), &out);
  return out;
}

// Empty or all-ASCII text counts as UTF-8.
bool LooksLikeUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Scans all 128 high bytes for a match, so each lookup costs up to 128 CodePoint calls.
std::optional<unsigned char> ByteOf(std::uint32_t point, int code_page) {
  if (point < 0x80) return static_cast<unsigned char>(point);
  if (point == kReplacementCharacter) return std::nullopt;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (CodePoint(static_cast<unsigned char>(byte), code_page) == point) {
      return static_cast<unsigned char>(byte);
    }
  }
  return std::nullopt;
}

// Appends to `out` without clearing it. On false, `out` and `missing` keep whatever was already
// appended before the bad sequence.
bool FromUtf8(std::string_view utf8, int code_page, std::string* out,
              std::vector<MissingCharacter>* missing) {
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length =
        static_cast<unsigned char>(utf8[i]) < 0x80 ? 1 : Utf8SequenceLength(utf8.substr(i));
    if (length == 0) return false;
    const std::uint32_t point = Utf8Point(utf8.substr(i), length);
    const std::optional<unsigned char> byte = ByteOf(point, code_page);
    if (byte) {
      out->push_back(static_cast<char>(*byte));
    } else {
      out->push_back('?');
      // The entry holds the byte offset of the sequence in `utf8`, not a line number, so a caller
      // must map offsets to lines itself.
      if (missing != nullptr) missing->push_back({i, point});
    }
    i += length;
  }
  return true;
}

bool Utf16LeToUtf8(std::string_view bytes, std::string* out) {
  // An odd byte count cannot be whole units, so the text is refused before anything is appended.
  if (bytes.size() % 2 != 0) return false;
  auto unit = [bytes](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t point = unit(i);
    // A low surrogate reached here has no high surrogate before it.
    if (point >= 0xDC00 && point <= 0xDFFF) return false;
    if (point >= 0xD800 && point <= 0xDBFF) {
      // A high surrogate needs a following unit. If it is the last unit, the text is refused.
      if (i + 2 >= bytes.size()) return false;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Combines the pair into one code point. For example, D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600.
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low unit here; the loop's own += 2 then moves past the high one.
      i += 2;
    }
    AppendUtf8(point, out);
  }
  return true;
}

// Reverses Utf16LeToUtf8 for valid input, writing each unit low byte first with no byte-order
// mark.
std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  auto append_unit = [&out](std::uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length =
        static_cast<unsigned char>(utf8[i]) < 0x80 ? 1 : Utf8SequenceLength(utf8.substr(i));
    // Utf8Point returns such a byte unchanged, so it becomes a single unit of the same value.
    if (length == 0) length = 1;  // not UTF-8: the byte as it is
    const std::uint32_t point = Utf8Point(utf8.substr(i), length);
    if (point >= 0x10000) {
      // Splits a code point above the BMP into a surrogate pair. For example, 0x1F600 gives D83D
      // then DE00.
      append_unit(0xD800 + ((point - 0x10000) >> 10));
      append_unit(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      append_unit(point);
    }
    i += length;
  }
  return out;
}

}  // namespace winrules::codepage
