// Reading a file of this host whole: the one reader of host files both programs use.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "cli/commands.h"

namespace ardentix::cli {

namespace fs = std::filesystem;

std::optional<std::string> ReadHostFile(const std::string& path, std::string* reason) {
  std::error_code code;
  if (fs::is_directory(path, code)) {
    *reason = "it is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *reason = std::generic_category().message(errno);
    return std::nullopt;
  }
  std::ostringstream bytes;
  // An empty file gives no bytes and sets failbit, which is no error here.
  if (!(bytes << in.rdbuf()) && in.bad()) {
    *reason = std::generic_category().message(EIO);
    return std::nullopt;
  }
  return bytes.str();
}

}  // namespace ardentix::cli
