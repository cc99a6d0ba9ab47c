// A throw-away model machine under the host's temporary folder.
#include "platform/emulated/temporary_machine.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace emu {

TemporaryMachine::TemporaryMachine(std::string_view purpose) {
  std::error_code code;
  const std::filesystem::path base = std::filesystem::temp_directory_path(code);
  if (code) {
    error_ = "no temporary folder: " + code.message();
    return;
  }
  std::string pattern = (base / ("ardentix-" + std::string(purpose) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a folder in " + base.string() + ": " + std::strerror(errno);
    return;
  }
  folder_ = pattern;
}

TemporaryMachine::~TemporaryMachine() {
  if (folder_.empty() || released_) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool TemporaryMachine::Boot(const Config& config, std::string* error) {
  if (folder_.empty()) {
    *error = error_;
    return false;
  }
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(folder_) / "drive_c", ignored);
  return emu::Boot(folder_, config, error);
}

bool TemporaryMachine::CopyFrom(const std::string& source, std::string* error) {
  if (folder_.empty()) {
    *error = error_;
    return false;
  }
  std::error_code code;
  std::filesystem::copy(source, folder_,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::copy_symlinks |
                            std::filesystem::copy_options::overwrite_existing,
                        code);
  if (code) {
    *error = code.message();
    return false;
  }
  return true;
}

}  // namespace emu
