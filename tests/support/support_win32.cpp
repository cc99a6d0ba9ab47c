// Test helpers over the real system (under Wine): files in a scratch folder, real registry.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/registry_helpers.h"
#include "support/support.h"
#include "support/support_internal.h"

namespace support {

bool IsEmulated() { return false; }

std::string ScratchDir() { return "C:\\ardentix-tests"; }

void FreshMachine() {
  // Desktop and files are reset first, so remove_all meets no file that a test left locked or
  // marked read-only.
  internal::ResetDesktop();
  internal::ResetFiles();
  // Failures of the folder and file steps land in `error` and are ignored: a folder or file that
  // was never made is the common case.
  std::error_code error;
  std::filesystem::remove_all(ScratchDir(), error);
  std::filesystem::create_directories(ScratchDir(), error);
  DeleteTree(platform::HKEY_CURRENT_USER, "Software\\ArdentixTests");
  DeleteTree(platform::HKEY_LOCAL_MACHINE, "Software\\Meridane");
  DeleteTree(platform::HKEY_CURRENT_USER, "Software\\Meridane");
  DeleteTree(platform::HKEY_CLASSES_ROOT, "Example.Document");
  // What the Office, setup and font tests make outside the scratch folder.
  DeleteTree(platform::HKEY_CURRENT_USER, "Software\\Microsoft\\Word\\7.0");
  DeleteTree(platform::HKEY_CURRENT_USER, "Software\\Microsoft\\Excel\\7.0");
  // remove with an error_code only reports, and does not throw, when the file is absent.
  for (const std::string& file : {SystemDir() + "\\FVN_OF7.DLL", WindowsDir() + "\\folvan.ini",
                                  WindowsDir() + "\\folvanhr.ini"}) {
    std::filesystem::remove(file, error);
  }
}

bool WriteFile(const std::string& windows_path, std::string_view bytes) {
  // trunc drops any earlier contents; the stream's state after the write reports whether both
  // opening and writing succeeded.
  std::ofstream out(windows_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::optional<std::string> ReadFile(const std::string& windows_path) {
  // A file that will not open gives nullopt; binary mode returns the bytes as stored, CR LF
  // included.
  std::ifstream in(windows_path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool MakeFolder(const std::string& windows_path) {
  std::error_code error;
  std::filesystem::create_directories(windows_path, error);
  // Success is judged by the folder existing afterwards, so a folder that is already there counts
  // as made.
  return std::filesystem::is_directory(windows_path, error);
}

int OpenKeyHandles() { return 0; }

}  // namespace support
