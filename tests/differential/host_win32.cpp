// The differential runner's machine under Windows: the real one; files through the C runtime.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "differential/host.h"

namespace differential {

// The real machine needs no start, and the error text is left untouched.
bool StartMachine(std::string*) { return true; }

void StopMachine() {}

bool PutFile(const std::string& windows_path, std::string_view bytes) {
  std::FILE* file = std::fopen(windows_path.c_str(), "wb");
  if (file == nullptr) return false;
  // The close is checked as well, since buffered bytes are written there and can fail. Success
  // needs both the full count and a clean close.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::optional<std::string> GetFile(const std::string& windows_path) {
  std::FILE* file = std::fopen(windows_path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

// Binary mode keeps "\n" from being written as "\r\n", so this transcript's bytes match the native
// one's.
void BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace differential
