// The model machine's one state object: what each part keeps, and the one reset; nothing else.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/emulated/machine.h"
#include "winrules/profile.h"

namespace emu::internal {

struct Key;  // a registry key (registry.cpp)

struct Fault {
  int nth;  // absolute call number at which it fires
  platform::LONG error;
  bool persistent;
};

// Planted faults and call counts (faults.cpp). Kept over boots; ClearFaults drops them.
struct FaultRegistry {
  std::map<std::string, int, std::less<>> calls;
  // Faults under the empty name fire on the n-th call of any operation.
  std::map<std::string, std::vector<Fault>, std::less<>> faults;
  int total_calls = 0;
  bool recording = false;
  std::vector<std::string> recorded;
};

// The registry tree (registry.cpp). HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
struct Registry {
  std::shared_ptr<Key> local_machine, current_user, users, current_config, dyn_data;
  std::map<std::uintptr_t, std::shared_ptr<Key>> handles;  // open handles
};

// Host files (host_files.cpp, files.cpp).
struct HostFiles {
  struct CachedProfile {
    struct stat status {};
    winrules::profile::Document document;
  };
  // Host path of a profile file -> its parsed text, reused while the file is unchanged.
  std::unordered_map<std::string, CachedProfile> profiles;
  // Windows path of a profile file read before -> its host path.
  std::unordered_map<std::string, std::string> profile_hosts;
  std::set<std::string> locked;     // host paths held open without sharing by "another process"
  std::set<std::string> read_only;  // host paths
  std::set<std::uintptr_t> finds;   // open FindFirstFile searches
  platform::UINT error_mode = 0;
  bool short_names = true;  // the machine makes 8.3 aliases
};

// The desktop (desktop.cpp).
struct Desktop {
  std::vector<Window> windows;  // in the order they were opened
  std::vector<std::string> registered;  // message 0xC000 + index
  std::vector<Message> log;
  struct QueuedAnswer {
    int button;
    std::string close_class;  // a window of this class is closed before the answer; may be empty
  };
  std::vector<QueuedAnswer> queued_answers;
  std::vector<MessageBoxShown> boxes;
  struct Font {
    std::string host;  // identity of the loaded file (compared without regard to case)
    LoadedFont shown;
  };
  std::vector<Font> fonts;
};

// Handles keep counting over boots, so a handle kept from an earlier machine names nothing new.
constexpr std::uintptr_t kFirstKeyHandle = 0x1000;
constexpr std::uintptr_t kFirstFindHandle = 0x20000;
// Never null and never HWND_BROADCAST (0xFFFF).
constexpr std::uintptr_t kFirstWindowHandle = 0x10010;

struct MachineState {
  // This machine: Reset drops all of it.
  struct OneMachine {
    std::string root;  // host folder, without a trailing slash
    Config config;
    Registry registry;
    HostFiles files;
    Desktop desktop;
  } machine;

  // The process: kept over boots.
  FaultRegistry faults;
  std::uintptr_t next_key_handle = kFirstKeyHandle;
  std::uintptr_t next_find_handle = kFirstFindHandle;
  std::uintptr_t next_window_handle = kFirstWindowHandle;
  // Heap blocks and shell identifier lists handed out and not given back.
  int live_blocks = 0;
  // Answers message boxes without a queued answer: the command sets it once for the process.
  std::function<int(const MessageBoxShown&)> message_box_handler;
};

MachineState& Machine();

// The one reset: a fresh, empty machine at `root` with `config` (an empty registry with its
// roots, no open handles, no file marks, an empty desktop). The process's part stays.
void Reset(const std::string& root, const Config& config);

}  // namespace emu::internal
