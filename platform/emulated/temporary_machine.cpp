// A throw-away model machine under the host's temporary folder.
#include "platform/emulated/temporary_machine.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/emulated/machine_internal.h"

namespace emu {
namespace fs = std::filesystem;

// On failure folder_ stays empty and error_ holds the reason, so ok() is false and Boot and
// CopyFrom return that reason.
TemporaryMachine::TemporaryMachine(std::string_view purpose) {
  std::error_code code;
  const fs::path base = fs::temp_directory_path(code);
  if (code) {
    error_ = "no temporary folder: " + code.message();
    return;
  }
  std::string pattern = (base / ("ardentix-" + std::string(purpose) + "-XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the name it made; folder_
  // is set only after that succeeds.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a folder in " + base.string() + ": " + std::strerror(errno);
    return;
  }
  folder_ = pattern;
  internal::AddTemporaryFolder(folder_);
}

TemporaryMachine::~TemporaryMachine() {
  // Nothing to remove when no folder was made or Release handed it over.
  if (folder_.empty() || released_) return;
  internal::RemoveTemporaryFolder(folder_);
}

void TemporaryMachine::Release() {
  released_ = true;
  if (!folder_.empty()) internal::ForgetTemporaryFolder(folder_);
}

bool TemporaryMachine::Boot(const Config& config, std::string* error) {
  if (folder_.empty()) {
    *error = error_;
    return false;
  }
  std::error_code ignored;
  // Errors are ignored so a folder without drive_c boots too; emu::Boot names the namespace
  // function, not this member.
  fs::remove_all(fs::path(folder_) / "drive_c", ignored);
  return emu::Boot(folder_, config, error);
}

bool TemporaryMachine::CopyFrom(const std::string& source, std::string* error) {
  if (folder_.empty()) {
    *error = error_;
    return false;
  }
  std::error_code code;
  const fs::path from(source);
  fs::path relative;
  // The machine's two files as one save left them (its files on drive C: as they are).
  const internal::SaveLock reading(source, false);
  // The first error ends the loop; a folder is visited before its contents, so it exists before
  // files are copied into it.
  for (fs::recursive_directory_iterator entry(from, code), end; !code && entry != end;
       entry.increment(code)) {
    relative = entry->path().lexically_relative(from);
    // Only a top-level lock file matches; one in a subfolder has a longer relative path and is
    // copied.
    if (relative == kLockFileName) continue;
    const fs::path target = fs::path(folder_) / relative;
    const fs::file_status status = entry->symlink_status(code);
    if (code) break;
    if (fs::is_directory(status)) {
      // Made anew rather than copied with its rights: the copy must take the command's writes.
      fs::create_directory(target, code);
    } else if (fs::is_symlink(status)) {
      fs::copy_symlink(entry->path(), target, code);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(entry->path(), target, fs::copy_options::overwrite_existing, code);
      if (!code) {
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, code);
      }
    }
  }
  if (code) {
    *error = code.message() + (relative.empty() ? "" : " (" + relative.string() + ")");
    return false;
  }
  return true;
}

}  // namespace emu
