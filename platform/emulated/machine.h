// Model of a Windows machine behind the platform seam; no host path leaks out of it.
// The registry lives in memory (loaded from and saved to REGEDIT4 text); drive C: is a folder
// below the machine's root on the host.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winrules/regfile.h"
#include "platform/platform.h"

namespace emu {

// The REGEDIT4 rules are Windows rules; the model machine uses them under its own name too.
namespace regfile = winrules::regfile;


// Folders a fresh machine is made with. Paths are Windows paths on the machine.
struct Config {
  std::string windows_dir = "C:\\WINDOWS";
  std::string system_dir = "C:\\WINDOWS\\SYSTEM";
  std::string temp_dir = "C:\\WINDOWS\\TEMP\\";
  std::string program_files_dir = "C:\\Program Files";
  std::map<int, std::string> shell_folders = DefaultShellFolders();
  // What GetModuleFileName(NULL) gives: the host process's executable.
  std::string module_file_name = "C:\\SETUP\\SETUP.EXE";

  static std::map<int, std::string> DefaultShellFolders();
};

// What a host folder holds, so the command can tell a missing machine from one it cannot use.
enum class FolderKind {
  kMissing,     // nothing of that name
  kEmpty,       // an empty folder (a lock file left by an earlier command does not count)
  kMachine,     // a folder holding a machine's machine.ini
  kOther,       // a folder holding other things and no machine
  kNotFolder,   // a file, or a path through a file
  kUnreadable,  // a folder (or the way to it) that cannot be read
};
// `reason` gets the operating system's words for kNotFolder and kUnreadable.
FolderKind InspectFolder(const std::string& host_root, std::string* reason);

// Starts a fresh machine below `host_root` (created if missing): the configured folders exist,
// the registry holds only the "ProgramFilesDir" value, and nothing of the machine before is left
// (open handles, windows, queued answers, file marks, the error mode, short names turned off).
// Faults, call counts and the message-box handler belong to the process and stay. Returns false
// with `error` set on failure.
bool Boot(const std::string& host_root, const Config& config, std::string* error);

// Opens an existing machine saved below `host_root` (its config and registry files). A machine
// that cannot be opened leaves the current one as it was.
bool Open(const std::string& host_root, std::string* error);

// Saves the registry (atomically: a temporary file, then a rename) and the configuration.
// Errors of Boot, Open and Save carry the operating system's reason and name no host path.
bool Save(std::string* error);

// The writer's lock of a machine folder: an flock on its "machine.lock", which the kernel drops
// when the process ends, however it ends, so a killed command never leaves the machine locked.
// Only commands that change the machine take it; readers see the machine as last saved.
class MachineLock {
 public:
  enum class Result { kHeld, kBusy, kFailed };
  MachineLock() = default;
  ~MachineLock() { Unlock(); }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Tries once, without waiting, to lock the existing folder `host_root`; the holder's
  // description (the command and its process) is written into the lock file for a second writer
  // to read. kBusy: `detail` gets what the holder wrote (empty when it wrote nothing yet);
  // kFailed: the operating system's reason.
  Result TryLock(const std::string& host_root, std::string_view holder, std::string* detail);
  void Unlock();
  bool held() const { return file_ >= 0; }

 private:
  int file_ = -1;
};

// The name of the lock file in a machine folder; it is not part of the machine (copies leave it).
inline constexpr char kLockFileName[] = "machine.lock";

// From now on SIGINT, SIGTERM and SIGHUP end the process only after a save in progress has
// finished and the folder of every TemporaryMachine alive is removed (then with the signal's own
// status); SIGPIPE is ignored, so a closed output becomes a write error and the command ends
// normally. For the command, which starts no other process; the tests keep the default handling.
void EndCleanlyOnSignals();

const Config& CurrentConfig();
const std::string& HostRoot();

// The registry as REGEDIT4 keys, in tree order (HKEY_CLASSES_ROOT lies in HKEY_LOCAL_MACHINE).
std::vector<regfile::Key> RegistrySnapshot();
// Replaces the registry by `keys` (a snapshot or a parsed file).
void RestoreRegistry(const std::vector<regfile::Key>& keys);

// Registry handles currently open (predefined keys do not count).
int OpenKeyHandles();

// The host path of a Windows path on this machine, or nullopt for a path that cannot be mapped
// (another drive, a UNC or device name). Existing components are matched without regard to case.
std::optional<std::string> HostPath(std::string_view windows_path);

// Files, for the command and the tests: whole-file writes and reads of machine paths.
bool WriteFile(std::string_view windows_path, std::string_view bytes);
std::optional<std::string> ReadFile(std::string_view windows_path);
bool CreateFolders(std::string_view windows_path);
// Every folder and file on drive C:, for change reports: Windows path (on-disk case) → the file's
// bytes, or nullopt for a folder.
std::map<std::string, std::optional<std::string>> FileSnapshot();

// Faults: make the n-th call (1-based, counted from now) of `operation` fail with `error`,
// touching nothing; `persistent` keeps it failing from then on. An empty `operation` stands for
// every operation: the n-th call from now, whichever it is.
void FailCall(std::string_view operation, int nth, platform::LONG error, bool persistent = false);
void ClearFaults();
// Calls made of `operation` since the last ClearFaults (any operation when empty).
int CallCount(std::string_view operation = {});
// The operations called since RecordCalls, in order (recording is off by default, as long runs
// make millions of calls; ClearFaults stops it).
void RecordCalls();
std::vector<std::string> RecordedCalls();

// What the seam handed out and was not given back: heap blocks (HeapAlloc without HeapFree) and
// shell identifier lists (without ILFree), counted over the process; and searches that
// FindFirstFile opened and FindClose did not close, on this machine.
int LiveHeapBlocks();
int OpenFindHandles();

// Answer for a short-path request on a machine without 8.3 names (the long path comes back).
// A new machine makes 8.3 names.
void SetShortNamesEnabled(bool enabled);

// Desktop: top-level windows by class. Open windows are saved with the machine.
struct Window {
  platform::HWND handle;
  std::string class_name;
  std::string title;
  bool hung = false;  // its thread answers no message
};
platform::HWND OpenWindow(std::string_view class_name, std::string_view title = {});
bool CloseWindow(platform::HWND window);
// Closes the most recently opened window of the class (matched without regard to case).
bool CloseWindowOfClass(std::string_view class_name);
void SetWindowHung(platform::HWND window, bool hung);
std::vector<Window> Windows();

// Messages posted or sent, in order, since the machine was booted or opened.
struct Message {
  bool sent;  // SendMessageTimeout rather than PostMessage
  platform::HWND target;
  platform::UINT message;
  std::string registered_name;  // the name it was registered under, or empty
  platform::WPARAM wparam;
  platform::LPARAM lparam;
  std::vector<std::string> reached;   // classes of the windows that got it
  std::vector<std::string> skipped;   // classes of hung windows passed over
};
std::vector<Message> MessageLog();

// Message boxes: answers queued in advance are used in order; without one the handler (the
// command asks on its terminal) decides; without either the box cannot be shown (0).
struct MessageBoxShown {
  std::string owner_class;  // empty without an owner
  std::string text;         // the bytes as passed
  std::string caption;
  platform::UINT style;
  int answer;
};
void QueueMessageBoxAnswer(int button);
// The same, with the user first closing the newest window of `close_class` (quitting that program
// while the box is up), so the code sees it gone once the box returns.
void QueueMessageBoxAnswer(int button, std::string_view close_class);
void SetMessageBoxHandler(std::function<int(const MessageBoxShown&)> handler);
std::vector<MessageBoxShown> MessageBoxesShown();

// Fonts: the font resources loaded, with their load counts. A hidden one (loaded from a resource
// file marked hidden) serves the process that loaded it only: no other program sees the font.
struct LoadedFont {
  std::string path;
  int count;
  bool hidden = false;
};
std::vector<LoadedFont> LoadedFonts();
// The bytes a TrueType font file on the machine starts with (anything else is no font).
std::string TrueTypeFontBytes();
// Whether AddFontResource could load the file at `windows_path`: a TrueType or OpenType file, or a
// font resource file whose font file is one. The one test the model's font calls make.
bool IsLoadableFontFile(std::string_view windows_path);

// File states that drive failure paths: a locked file is held open by another process without
// sharing (opening, copying and deleting it fail with 32); a read-only one cannot be deleted (5).
bool SetFileLocked(std::string_view windows_path, bool locked);
bool SetFileReadOnly(std::string_view windows_path, bool read_only);
// The error mode SetErrorMode last set.
platform::UINT ErrorMode();

}  // namespace emu
