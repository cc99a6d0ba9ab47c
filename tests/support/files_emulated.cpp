// Test helpers over the model machine: files. Locks and read-only marks are the machine's own.
#include <filesystem>

#include "platform/emulated/machine.h"
#include "support/support.h"

namespace support {
namespace {

// The host path of a machine path, or empty when it cannot be mapped.
std::string Host(const std::string& windows_path) {
  return emu::HostPath(windows_path).value_or(std::string());
}

}  // namespace

bool FileExists(const std::string& windows_path) {
  std::error_code error;
  const std::string host = Host(windows_path);
  return !host.empty() && std::filesystem::is_regular_file(host, error);
}

bool FolderExists(const std::string& windows_path) {
  std::error_code error;
  const std::string host = Host(windows_path);
  return !host.empty() && std::filesystem::is_directory(host, error);
}

bool DeleteFile(const std::string& windows_path) {
  if (!FileExists(windows_path)) return false;
  emu::SetFileLocked(windows_path, false);
  emu::SetFileReadOnly(windows_path, false);
  std::error_code error;
  return std::filesystem::remove(Host(windows_path), error);
}

bool MakeReadOnly(const std::string& windows_path) {
  return emu::SetFileReadOnly(windows_path, true);
}

bool LockFile(const std::string& windows_path) { return emu::SetFileLocked(windows_path, true); }

void UnlockFile(const std::string& windows_path) { emu::SetFileLocked(windows_path, false); }

std::string SpecialFolderPath(int csidl) {
  const auto& folders = emu::CurrentConfig().shell_folders;
  const auto found = folders.find(csidl);
  return found == folders.end() ? std::string() : found->second;
}

}  // namespace support
