// Poisoned output buffers: bytes a call did not write keep kPoison, shown as '~'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

constexpr char kPoison = '\xAA';
constexpr unsigned char kPoisonByte = static_cast<unsigned char>(kPoison);  // in byte buffers
// Poisoned bytes past the size given to a call, which must stay untouched.
constexpr std::uint32_t kGuard = 8;

// Shows NULs as \0 and untouched bytes as ~ so that a failed comparison is readable.
inline std::string Show(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\0') {
      out += "\\0";
    } else if (c == kPoison) {
      out += '~';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace support
