// The model machine on the host: Windows paths mapped below its root, atomic writes, profile cache.
// No host path leaks out: every path is mapped below drive C: of the machine's root, and a link
// on the way is no path of the machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"

namespace emu {
namespace fs = std::filesystem;

namespace internal {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the process's umask, as for any new file

HostFiles& Files() { return Machine().machine.files; }

bool IsSymlink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The existing entry of `folder` named `name` without regard to case; the exact case wins.
// A name the host cannot hold (a component past its 255 bytes) is simply not there.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(folder + "/" + name, error))) return name;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string found = entry.path().filename().string();
    if (winrules::EqualsIgnoringCase(found, name)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MapPath(const winpath::Path& path, std::vector<std::string>* names) {
  const std::string& root = Machine().machine.root;
  if (root.empty() || path.drive != 'C') return std::nullopt;
  std::string host = root + "/drive_c";
  bool exists = true;
  for (const std::string& component : path.components) {
    std::optional<std::string> found;
    if (exists) found = FindEntry(host, component);
    exists = found.has_value();
    host += "/" + (found ? *found : component);
    // A link could lead outside the machine: the machine has none.
    if (exists && IsSymlink(host)) return std::nullopt;
    if (exists && names != nullptr) names->push_back(*found);
  }
  return host;
}

std::optional<std::string> MapWindowsPath(std::string_view windows_path,
                                          std::string_view base) {
  const std::optional<winpath::Path> parsed = winpath::Parse(windows_path, base);
  if (!parsed) return std::nullopt;
  return MapPath(*parsed, nullptr);
}

void ForgetProfile(const std::string& host) { Files().profiles.erase(host); }

// The temporary file ("NAME.tmp-PID", then "NAME.tmp-PID-1", ...) is always made new (O_EXCL,
// O_NOFOLLOW): whatever already has its name, a link planted there to lead outside the machine
// included, is never written through; the next name is tried instead.
bool WriteHostFileAtomically(const std::string& host, std::string_view bytes) {
  const std::string first = host + ".tmp-" + std::to_string(::getpid());
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file < 0; ++attempt) {
    temporary = attempt == 0 ? first : first + "-" + std::to_string(attempt);
    file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kNewFileMode);
    if (file < 0 && errno != EEXIST) return false;
  }
  if (file < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t count = ::write(file, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  written = ::close(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), host.c_str()) != 0) {
    const int reason = errno;  // kept for the caller's message
    std::remove(temporary.c_str());
    errno = reason;
    return false;
  }
  return true;
}

std::optional<std::string> ReadHostFile(const std::string& host) {
  struct stat status {};
  if (::stat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A profile file parsed once and reused while its size, times and inode stay the same; the
// machine's own writes drop it from the cache. A link is no file of the machine (lstat).
const profile::Document* LoadProfile(const std::string& host) {
  HostFiles& files = Files();
  struct stat status {};
  if (::lstat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    files.profiles.erase(host);
    return nullptr;
  }
  const auto found = files.profiles.find(host);
  if (found != files.profiles.end()) {
    const struct stat& old = found->second.status;
    if (old.st_ino == status.st_ino && old.st_size == status.st_size &&
        old.st_mtim.tv_sec == status.st_mtim.tv_sec &&
        old.st_mtim.tv_nsec == status.st_mtim.tv_nsec &&
        old.st_ctim.tv_sec == status.st_ctim.tv_sec &&
        old.st_ctim.tv_nsec == status.st_ctim.tv_nsec) {
      return &found->second.document;
    }
  }
  const std::optional<std::string> bytes = ReadHostFile(host);
  if (!bytes) return nullptr;
  HostFiles::CachedProfile& cached = files.profiles[host];
  cached.status = status;
  cached.document = profile::Parse(*bytes);
  return &cached.document;
}

// Scripts are read one entry at a time, so the host path of a name read before is remembered:
// while a regular file is still there, LoadProfile's one lstat of it stands in for mapping the
// path again (two per component). A miss maps the path afresh.
const profile::Document* ProfileByName(const std::string& windows_path) {
  HostFiles& files = Files();
  const auto known = files.profile_hosts.find(windows_path);
  if (known != files.profile_hosts.end()) {
    if (IsFileLocked(known->second)) return nullptr;
    if (const profile::Document* document = LoadProfile(known->second)) return document;
    files.profile_hosts.erase(known);
  }
  const std::optional<std::string> host = MapWindowsPath(windows_path);
  // A file held open without sharing cannot be read: it is as good as missing.
  if (!host || IsFileLocked(*host)) return nullptr;
  const profile::Document* document = LoadProfile(*host);
  if (document != nullptr) files.profile_hosts[windows_path] = *host;
  return document;
}

std::string AlternateName(const std::string& folder, const std::string& name) {
  if (!Files().short_names || winpath::IsShortName(name)) return {};
  // Windows' form, the long name's first letters and a number (LONGFI~1.TEX); Wine makes the
  // part after '~' from a hash (LONG~UHB.TEX), a listed difference of the differential run.
  // The ordinal counts the long names of the folder that share this alias, in name order.
  std::vector<std::string> siblings;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    siblings.push_back(entry.path().filename().string());
  }
  std::sort(siblings.begin(), siblings.end(), winrules::LessIgnoringCase);
  int ordinal = 0;
  const std::string alias = winpath::ShortName(name, 1);
  for (const std::string& sibling : siblings) {
    if (winpath::IsShortName(sibling)) continue;
    if (winpath::ShortName(sibling, 1) == alias) ++ordinal;
    if (sibling == name) break;
  }
  return winpath::ShortName(name, ordinal);
}

}  // namespace internal

std::optional<std::string> HostPath(std::string_view windows_path) {
  return internal::MapWindowsPath(windows_path);
}

bool WriteFile(std::string_view windows_path, std::string_view bytes) {
  const std::optional<std::string> host = internal::MapWindowsPath(windows_path);
  if (!host) return false;
  internal::ForgetProfile(*host);
  std::ofstream out(*host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::optional<std::string> ReadFile(std::string_view windows_path) {
  const std::optional<std::string> host = internal::MapWindowsPath(windows_path);
  if (!host) return std::nullopt;
  return internal::ReadHostFile(*host);
}

bool CreateFolders(std::string_view windows_path) {
  const std::optional<std::string> host = internal::MapWindowsPath(windows_path);
  if (!host) return false;
  std::error_code error;
  fs::create_directories(*host, error);
  return !error && fs::is_directory(*host);
}

void SetShortNamesEnabled(bool enabled) { internal::Files().short_names = enabled; }

}  // namespace emu
