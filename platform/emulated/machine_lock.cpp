// One writer per machine folder, and a clean end on a signal: what keeps two commands from losing
// each other's changes, and an interrupted one from leaving a half-saved machine or temporary
// folders behind.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"

namespace emu {
namespace fs = std::filesystem;

namespace internal {
namespace {

// Both live until the process ends: a signal may come while static objects are destroyed.
std::set<std::string>& TemporaryFolders() {
  static auto* folders = new std::set<std::string>;
  return *folders;
}

// Removes a folder tree, first giving its owner the rights that removing needs (a copy of a
// read-only machine is read-only too); parents are made writable before their entries are seen.
void RemoveTree(const std::string& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::recursive_directory_iterator entry(folder, ignored), end;
       !ignored && entry != end; entry.increment(ignored)) {
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    ignored.clear();
  }
  fs::remove_all(folder, ignored);
}

}  // namespace

std::mutex& SignalGuard() {
  static auto* guard = new std::mutex;
  return *guard;
}

void AddTemporaryFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> guard(SignalGuard());
  TemporaryFolders().insert(folder);
}

void RemoveTemporaryFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> guard(SignalGuard());
  RemoveTree(folder);
  TemporaryFolders().erase(folder);
}

void ForgetTemporaryFolder(const std::string& folder) {
  const std::lock_guard<std::mutex> guard(SignalGuard());
  TemporaryFolders().erase(folder);
}

SaveLock::SaveLock(const std::string& root, bool exclusive) {
  const std::string path = root + "/" + kLockFileName;
  file_ = ::open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
  if (file_ < 0) return;
  struct flock range {};
  range.l_type = exclusive ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  // Held only while two files are read or written: waiting is short.
  while (::fcntl(file_, F_SETLKW, &range) != 0 && errno == EINTR) {
  }
}

SaveLock::~SaveLock() {
  if (file_ >= 0) ::close(file_);  // drops the record lock
}

}  // namespace internal

namespace {

std::string Reason(int number) { return std::generic_category().message(number); }

// What the lock file holds: the holder's description, without its line end.
std::string HolderOf(int file) {
  std::string text;
  char buffer[512];
  const ssize_t count = ::pread(file, buffer, sizeof buffer, 0);
  if (count > 0) text.assign(buffer, static_cast<std::size_t>(count));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

MachineLock::Result MachineLock::TryLock(const std::string& host_root, std::string_view holder,
                                         std::string* detail) {
  Unlock();
  const std::string path = host_root + "/" + kLockFileName;
  int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (file < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A folder this user cannot write in may still hold a lock file to lock; the save will say
    // why the machine cannot be changed.
    const int first = errno;
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) errno = first;
  }
  if (file < 0) {
    *detail = Reason(errno);
    return Result::kFailed;
  }
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    *detail = reason == EWOULDBLOCK ? HolderOf(file) : Reason(reason);
    ::close(file);
    return reason == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
  }
  file_ = file;
  const std::string line = std::string(holder) + "\n";
  if (::ftruncate(file_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(file_, line.data(), line.size(), 0);
  }
  return Result::kHeld;
}

void MachineLock::Unlock() {
  if (file_ < 0) return;
  // The words go with the lock; a killed holder's stay until the next holder writes its own.
  [[maybe_unused]] const int truncated = ::ftruncate(file_, 0);
  ::close(file_);  // drops the flock
  file_ = -1;
}

void EndCleanlyOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, number);
    // Blocked in this thread and every thread it starts; only the waiter below takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
      int number = 0;
      while (sigwait(&signals, &number) != 0) {
      }
      // Held until the end: a save in progress finishes first, and none starts after.
      internal::SignalGuard().lock();
      for (const std::string& folder : internal::TemporaryFolders()) {
        // Renamed first, so that the command, still running, writes nothing more into it.
        const std::string doomed = folder + "-interrupted";
        std::error_code ignored;
        fs::rename(folder, doomed, ignored);
        internal::RemoveTree(ignored ? folder : doomed);
      }
      ::signal(number, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, number);
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      ::raise(number);  // to this thread, where it is no longer blocked: the process ends
      ::_exit(128 + number);
    }).detach();
  });
}

}  // namespace emu
