// Test helpers over the real system: desktop and font files. Each test window lives on a thread
// of its own that pumps its messages; message boxes are answered by a helper thread that finds
// them on screen and presses their buttons. Needs an X display under Wine.
// The support header comes first: its names would otherwise meet the macros of <windows.h>.
#include "support/support.h"
#include "support/support_internal.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;
// Private messages to a test window: destroy yourself; note that the queue got this far.
constexpr UINT kCloseTestWindow = WM_APP + 1;
constexpr UINT kQueueMarker = WM_APP + 2;
constexpr auto kMarkerWait = std::chrono::seconds(5);
constexpr auto kBoxPoll = std::chrono::milliseconds(50);
constexpr auto kBoxHelperLimit = std::chrono::seconds(20);
constexpr char kDialogClass[] = "#32770";
constexpr int kBoxTextId = 0xFFFF;  // the static control holding a message box's text
constexpr int kTextSize = 1024;     // box texts and captions; the longest the tests show is 256
constexpr int kClassNameSize = 256;
// Debian's fonts-dejavu-core, as Wine sees the host's root.
constexpr char kHostFontFile[] = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";

struct TestWindow {
  std::thread thread;
  DWORD thread_id = 0;
  ::HWND handle = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  bool created = false;
  unsigned markers = 0;
  std::vector<UINT> received;
};

struct Desktop {
  std::mutex mutex;  // guards the map and the set
  std::map<::HWND, std::unique_ptr<TestWindow>> windows;
  std::set<std::string> classes;  // window classes registered by this process
};

Desktop& State() {
  static Desktop desktop;
  return desktop;
}

LRESULT CALLBACK TestWindowProc(::HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(handle, GWLP_USERDATA));
  if (window != nullptr) {
    if (message >= kFirstRegisteredMessage && message <= kLastRegisteredMessage) {
      std::lock_guard<std::mutex> lock(window->mutex);
      window->received.push_back(message);
    } else if (message == kQueueMarker) {
      std::lock_guard<std::mutex> lock(window->mutex);
      ++window->markers;
      window->changed.notify_all();
      return 0;
    } else if (message == kCloseTestWindow) {
      DestroyWindow(handle);
      return 0;
    } else if (message == WM_DESTROY) {
      PostQuitMessage(0);
    }
  }
  return DefWindowProcA(handle, message, wparam, lparam);
}

void RegisterTestClass(const std::string& class_name) {
  Desktop& desktop = State();
  std::lock_guard<std::mutex> lock(desktop.mutex);
  if (desktop.classes.count(class_name) != 0) return;
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = TestWindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
    desktop.classes.insert(class_name);
  }
}

// The window's thread: makes a hidden top-level window (titled with its class name) and pumps
// its messages until it is destroyed.
void RunTestWindow(TestWindow* window, std::string class_name) {
  RegisterTestClass(class_name);
  const ::HWND handle = CreateWindowExA(0, class_name.c_str(), class_name.c_str(),
                                        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), window);
  {
    std::lock_guard<std::mutex> lock(window->mutex);
    window->thread_id = GetCurrentThreadId();
    window->handle = handle;
    window->created = true;
    window->changed.notify_all();
  }
  if (handle == nullptr) return;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void Finish(TestWindow& window) {
  if (window.handle == nullptr || !PostMessageA(window.handle, kCloseTestWindow, 0, 0)) {
    PostThreadMessageA(window.thread_id, WM_QUIT, 0, 0);
  }
  if (window.thread.joinable()) window.thread.join();
}

// Closes one test window of the class; its thread is joined, so FindWindow no longer sees it.
void CloseWindowOfClass(const std::string& class_name) {
  ::HWND found = nullptr;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    for (const auto& [handle, window] : desktop.windows) {
      char name[kClassNameSize] = {};
      GetClassNameA(handle, name, kClassNameSize);
      if (lstrcmpiA(name, class_name.c_str()) == 0) found = handle;
    }
  }
  if (found != nullptr) support::CloseWindow(reinterpret_cast<platform::HWND>(found));
}

// Message boxes -------------------------------------------------------------------------------

struct BoxHelper {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::vector<BoxAnswer> answers;
  std::vector<ShownBox> shown;  // written by the helper thread, read after it is joined
};

std::unique_ptr<BoxHelper>& Helper() {
  static std::unique_ptr<BoxHelper> helper;
  return helper;
}

void StopHelper() {
  std::unique_ptr<BoxHelper>& helper = Helper();
  if (!helper) return;
  helper->stop = true;
  if (helper->thread.joinable()) helper->thread.join();
}

std::string TextOf(::HWND window) {
  char text[kTextSize] = {};
  const int length = window == nullptr ? 0 : GetWindowTextA(window, text, kTextSize);
  return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

struct BoxSearch {
  const std::set<::HWND>* handled;
  ::HWND found;
};

// A visible dialog of this process not answered yet.
BOOL CALLBACK FindBox(::HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  char class_name[kClassNameSize] = {};
  GetClassNameA(window, class_name, kClassNameSize);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (std::string(class_name) == kDialogClass && process == GetCurrentProcessId() &&
      IsWindowVisible(window) && search->handled->count(window) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

void AnswerBoxes(BoxHelper* helper) {
  const Clock::time_point deadline = Clock::now() + kBoxHelperLimit;
  std::set<::HWND> handled;
  std::size_t next = 0;
  while (next < helper->answers.size() && !helper->stop && Clock::now() < deadline) {
    BoxSearch search = {&handled, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
      std::this_thread::sleep_for(kBoxPoll);
      continue;
    }
    const ::HWND box = search.found;
    ShownBox shown;
    shown.text = TextOf(GetDlgItem(box, kBoxTextId));
    shown.caption = TextOf(box);
    const ::HWND owner = GetWindow(box, GW_OWNER);
    if (owner != nullptr) {
      char class_name[kClassNameSize] = {};
      GetClassNameA(owner, class_name, kClassNameSize);
      shown.owner_class = class_name;
    }
    helper->shown.push_back(shown);
    const BoxAnswer& answer = helper->answers[next++];
    if (!answer.close_class.empty()) CloseWindowOfClass(answer.close_class);
    // Buttons are found by their IDs: their captions follow the system's language.
    const int button = answer.button;
    const ::HWND control = GetDlgItem(box, button);
    if (control != nullptr) {
      SendMessageA(control, BM_CLICK, 0, 0);
    } else {
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    handled.insert(box);
  }
}

}  // namespace

bool PutFontFile(const std::string& windows_path) {
  std::error_code error;
  std::filesystem::copy_file(kHostFontFile, windows_path,
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

platform::HWND OpenWindow(const std::string& class_name) {
  auto window = std::make_unique<TestWindow>();
  TestWindow* const raw = window.get();
  window->thread = std::thread(RunTestWindow, raw, class_name);
  {
    std::unique_lock<std::mutex> lock(raw->mutex);
    raw->changed.wait(lock, [raw] { return raw->created; });
  }
  if (raw->handle == nullptr) {  // no display: no window can be made
    raw->thread.join();
    return nullptr;
  }
  const ::HWND handle = raw->handle;
  Desktop& desktop = State();
  std::lock_guard<std::mutex> lock(desktop.mutex);
  desktop.windows[handle] = std::move(window);
  return reinterpret_cast<platform::HWND>(handle);
}

void CloseWindow(platform::HWND window) {
  std::unique_ptr<TestWindow> closing;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    const auto found = desktop.windows.find(reinterpret_cast<::HWND>(window));
    if (found == desktop.windows.end()) return;
    closing = std::move(found->second);
    desktop.windows.erase(found);
  }
  Finish(*closing);
}

// A real window cannot be made to hang on request.
platform::HWND OpenHungWindow(const std::string&) { return nullptr; }

std::vector<platform::UINT> MessagesReceived(platform::HWND window) {
  TestWindow* test_window = nullptr;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    const auto found = desktop.windows.find(reinterpret_cast<::HWND>(window));
    if (found == desktop.windows.end()) return {};
    test_window = found->second.get();
  }
  // Posted messages are handled in order: once the marker is handled, those before it are too.
  std::unique_lock<std::mutex> lock(test_window->mutex);
  const unsigned target = test_window->markers + 1;
  if (PostMessageA(test_window->handle, kQueueMarker, 0, 0)) {
    test_window->changed.wait_for(lock, kMarkerWait,
                                  [&] { return test_window->markers >= target; });
  }
  return {test_window->received.begin(), test_window->received.end()};
}

void AnswerMessageBoxes(const std::vector<BoxAnswer>& answers) {
  StopHelper();
  std::unique_ptr<BoxHelper>& helper = Helper();
  helper = std::make_unique<BoxHelper>();
  helper->answers = answers;
  helper->thread = std::thread(AnswerBoxes, helper.get());
}

std::vector<ShownBox> ShownMessageBoxes() {
  // Every box the tests showed has returned by now, so the helper has recorded it.
  StopHelper();
  return Helper() ? Helper()->shown : std::vector<ShownBox>();
}

namespace internal {

void ResetDesktop() {
  StopHelper();
  Helper().reset();
  std::map<::HWND, std::unique_ptr<TestWindow>> windows;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    windows.swap(desktop.windows);
  }
  for (auto& [handle, window] : windows) Finish(*window);
}

}  // namespace internal
}  // namespace support
