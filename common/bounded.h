// Bounded text copies into fixed buffers: the one family every subsystem builds names and paths
// with. Header-only, no platform calls, no exceptions; `size` is always the whole buffer in bytes,
// the terminating NUL included.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace bounded {

// The length of the text in `buffer`, or `size` when its `size` bytes hold no NUL.
inline std::size_t TextLength(const char* buffer, std::size_t size) {
  const void* end = std::memchr(buffer, '\0', size);
  return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
}

// Copy: `text` and a NUL into `buffer`. When they would not fit, returns false and leaves the
// buffer unchanged.
inline bool Copy(char* buffer, std::size_t size, std::string_view text) {
  if (text.size() >= size) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

// CopyCut: as much of `text` as fits before a NUL; the buffer always ends up a text (when `size`
// is at least 1). Returns false when `text` had to be cut.
inline bool CopyCut(char* buffer, std::size_t size, std::string_view text) {
  if (size == 0) return false;
  const std::size_t length = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length == text.size();
}

// Append: `text` after the text already in `buffer`. When the whole and its NUL would not fit,
// or the buffer holds no text (no NUL in its `size` bytes), returns false and leaves the buffer
// unchanged.
inline bool Append(char* buffer, std::size_t size, std::string_view text) {
  const std::size_t length = TextLength(buffer, size);
  if (length == size || text.size() >= size - length) return false;
  std::memcpy(buffer + length, text.data(), text.size());
  buffer[length + text.size()] = '\0';
  return true;
}

// EndWithBackslash: appends "\" unless the text already ends in one (an empty text gets one).
// Append's rule: false, with the buffer unchanged, when the backslash would not fit.
inline bool EndWithBackslash(char* buffer, std::size_t size) {
  const std::size_t length = TextLength(buffer, size);
  if (length > 0 && length < size && buffer[length - 1] == '\\') return true;
  return Append(buffer, size, "\\");
}

// Join: the parts one after another into `buffer`. When the whole and its NUL would not fit,
// returns false and leaves the buffer an empty text (when `size` is at least 1).
inline bool Join(char* buffer, std::size_t size, std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  if (size > 0) buffer[0] = '\0';
  if (total >= size) return false;
  for (std::string_view part : parts) {
    std::memcpy(buffer, part.data(), part.size());
    buffer += part.size();
  }
  *buffer = '\0';
  return true;
}

}  // namespace bounded
