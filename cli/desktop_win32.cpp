/*
 * Drives this system's desktop for tests. OpenWindow starts one thread per window; the thread
 * registers the class, creates a hidden top-level window and pumps its messages. The Window record
 * then moves into the Desktop map under its handle. The close functions take records out of the
 * map under its lock, then post a close message and join the thread outside the lock. WindowProc
 * records messages in the registered range, and MessagesReceived posts a marker and waits for it,
 * so that the messages posted before it have been handled. AnswerBoxes starts one helper thread
 * that polls for this process's dialogs and clicks an answer in each; StopAnswering joins it and
 * returns what it recorded.
 */
#include "cli/desktop_win32.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ardentix::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// The range of message numbers that RegisterWindowMessage hands out; WindowProc records only
// messages inside it.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;
// Private messages to a window opened here: destroy yourself; note that the queue got this far.
constexpr UINT kCloseWindow = WM_APP + 1;
// Posted by MessagesReceived and counted in Window::markers; it is answered here and never reaches
// DefWindowProcA.
constexpr UINT kQueueMarker = WM_APP + 2;
// If the window thread has not handled the marker by then, MessagesReceived returns what was
// recorded so far.
constexpr auto kMarkerWait = std::chrono::seconds(5);
// How long the box helper sleeps when no unanswered box is on screen.
constexpr auto kBoxPoll = std::chrono::milliseconds(50);
// A helper with answers left gives up after this long; one that cancels what follows runs until
// it is stopped.
constexpr auto kBoxHelperLimit = std::chrono::seconds(20);
// The system class name of dialog boxes, which message boxes also use; FindBox matches it exactly.
constexpr char kDialogClass[] = "#32770";
constexpr int kBoxTextId = 0xFFFF;  // the static control holding a message box's text
// GetWindowTextA cuts a longer text to kTextSize - 1 bytes.
constexpr int kTextSize = 1024;
constexpr int kClassNameSize = 256;

// The record of one window thread. The thread writes thread_id, handle and created under mutex and
// signals changed; WindowProc counts markers and appends registered messages to received in
// arrival order. The Desktop map owns the record once the window exists.
struct Window {
  std::thread thread;
  DWORD thread_id = 0;
  HWND handle = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  bool created = false;
  unsigned markers = 0;
  std::vector<UINT> received;
};

// The one process-wide registry of open windows and registered classes, reached only through
// State().
struct Desktop {
  std::mutex mutex;  // guards the map and the set
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::set<std::string> classes;  // window classes registered by this process
};

// A function-local static, so it is built on first use and shared by every thread.
Desktop& State() {
  static Desktop desktop;
  return desktop;
}

// Messages that arrive before WM_NCCREATE find no record in the user data, so they go straight to
// DefWindowProcA.
LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // The Window pointer passed as CreateWindowExA's last argument is stored in the user data, so
  // that every later message can find its record.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrA(handle, GWLP_USERDATA));
  if (window != nullptr) {
    // Registered messages are recorded and then still passed on to DefWindowProcA.
    if (message >= kFirstRegisteredMessage && message <= kLastRegisteredMessage) {
      std::lock_guard<std::mutex> lock(window->mutex);
      window->received.push_back(message);
    } else if (message == kQueueMarker) {
      std::lock_guard<std::mutex> lock(window->mutex);
      // MessagesReceived waits on this count: it rises by one for each marker that is handled.
      ++window->markers;
      window->changed.notify_all();
      return 0;
    } else if (message == kCloseWindow) {
      // Only the thread that made a window can destroy it, so CloseWindow asks through this posted
      // message instead of calling DestroyWindow itself.
      DestroyWindow(handle);
      return 0;
    } else if (message == WM_DESTROY) {
      // The WM_QUIT this posts makes GetMessageA return 0, which ends RunWindow's loop so that
      // Finish can join the thread.
      PostQuitMessage(0);
    }
  }
  return DefWindowProcA(handle, message, wparam, lparam);
}

// Registers each class name once per process; the check and the insert both happen under the
// desktop lock, so two threads cannot race on one name. A class that already exists counts as
// registered. A failed registration is not recorded, so the next call tries again.
void RegisterWindowClass(const std::string& class_name) {
  Desktop& desktop = State();
  std::lock_guard<std::mutex> lock(desktop.mutex);
  if (desktop.classes.count(class_name) != 0) return;
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
    desktop.classes.insert(class_name);
  }
}

// The window's thread: makes a hidden top-level window (titled with its class name) and pumps
// its messages until it is destroyed.
void RunWindow(Window* window, std::string class_name) {
  RegisterWindowClass(class_name);
  const HWND handle = CreateWindowExA(0, class_name.c_str(), class_name.c_str(),
                                      WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), window);
  {
    // created is set even when CreateWindowExA failed, so the wait in OpenWindow always ends; a
    // null handle tells it that no window was made.
    std::lock_guard<std::mutex> lock(window->mutex);
    window->thread_id = GetCurrentThreadId();
    window->handle = handle;
    window->created = true;
    window->changed.notify_all();
  }
  // Without a window there is nothing to pump, so the thread ends and OpenWindow joins it.
  if (handle == nullptr) return;
  MSG message;
  // GetMessageA returns 0 for WM_QUIT and -1 on an error, and either one ends the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Posting kCloseWindow makes the window destroy itself on its own thread. When there is no handle
// or the post fails, WM_QUIT is sent to the thread directly. The join means that the window is
// gone once this returns.
void Finish(Window& window) {
  if (window.handle == nullptr || !PostMessageA(window.handle, kCloseWindow, 0, 0)) {
    PostThreadMessageA(window.thread_id, WM_QUIT, 0, 0);
  }
  if (window.thread.joinable()) window.thread.join();
}

// Message boxes ---------------------------------------------------------------------------------

struct BoxHelper {
  // The helper runs AnswerEach; stop is the only field it shares with other threads while it runs.
  std::thread thread;
  std::atomic<bool> stop{false};
  // Pressed in order, one for each box that is found.
  std::vector<BoxAnswer> answers;
  bool cancel_after = false;
  std::vector<ShownBox> shown;  // written by the helper thread, read after it is joined
};

// The single current helper: AnswerBoxes replaces it, and StopAnswering joins and clears it.
std::unique_ptr<BoxHelper>& Helper() {
  static std::unique_ptr<BoxHelper> helper;
  return helper;
}

// A null window, such as a box with no static text control, gives an empty text; so does a failed
// GetWindowTextA.
std::string TextOf(HWND window) {
  char text[kTextSize] = {};
  const int length = window == nullptr ? 0 : GetWindowTextA(window, text, kTextSize);
  return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// handled holds the boxes already answered, so they are skipped while they are still closing;
// FindBox sets found.
struct BoxSearch {
  const std::set<HWND>* handled;
  HWND found;
};

// A visible dialog of this process not answered yet.
BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  // Only dialogs of this process count, so boxes shown by other programs on the same display are
  // left alone.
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

// The loop ends when stop is set. With cancel_after it runs until then, whatever the deadline.
// Without it, it also ends once every answer has been used or the deadline has passed. For
// example, with two answers and no cancel_after, next reaches 2 after the second box and the
// thread ends before StopAnswering is called.
void AnswerEach(BoxHelper* helper) {
  const Clock::time_point deadline = Clock::now() + kBoxHelperLimit;
  std::set<HWND> handled;
  std::size_t next = 0;
  while (!helper->stop &&
         (helper->cancel_after || (next < helper->answers.size() && Clock::now() < deadline))) {
    BoxSearch search = {&handled, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    // No unanswered box yet, so it polls again after kBoxPoll.
    if (search.found == nullptr) {
      std::this_thread::sleep_for(kBoxPoll);
      continue;
    }
    const HWND box = search.found;
    ShownBox shown;
    // The message text sits in a child control with the ID kBoxTextId; the caption is the box
    // window's own text.
    shown.text = TextOf(GetDlgItem(box, kBoxTextId));
    shown.caption = TextOf(box);
    const HWND owner = GetWindow(box, GW_OWNER);
    if (owner != nullptr) {
      char class_name[kClassNameSize] = {};
      GetClassNameA(owner, class_name, kClassNameSize);
      shown.owner_class = class_name;
    }
    // Past the given answers, which is reachable only with cancel_after, a default BoxAnswer
    // presses IDCANCEL and closes no window.
    const BoxAnswer answer = next < helper->answers.size() ? helper->answers[next++] : BoxAnswer{};
    shown.answer = answer.button;
    helper->shown.push_back(shown);
    // The window is closed before the button is pressed, as a user would close a program while its
    // box is up; CloseWindowOfClass joins that window's thread first.
    if (!answer.close_class.empty()) CloseWindowOfClass(answer.close_class);
    // Buttons are found by their IDs: their captions follow the system's language.
    const HWND control = GetDlgItem(box, answer.button);
    if (control != nullptr) {
      SendMessageA(control, BM_CLICK, 0, 0);
    } else {
      // When the box has no control with that ID, the WM_COMMAND that a click would send is posted
      // to the box directly.
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer.button, BN_CLICKED), 0);
    }
    handled.insert(box);
  }
}

}  // namespace

// The thread gets the raw pointer; moving the unique_ptr into the map later leaves the Window
// itself where it is, so the pointer stays valid.
HWND OpenWindow(const std::string& class_name) {
  auto window = std::make_unique<Window>();
  Window* const raw = window.get();
  window->thread = std::thread(RunWindow, raw, class_name);
  {
    std::unique_lock<std::mutex> lock(raw->mutex);
    // This blocks until RunWindow has set created, whether or not the window was made.
    raw->changed.wait(lock, [raw] { return raw->created; });
  }
  if (raw->handle == nullptr) {  // no display: no window can be made
    raw->thread.join();
    return nullptr;
  }
  const HWND handle = raw->handle;
  Desktop& desktop = State();
  std::lock_guard<std::mutex> lock(desktop.mutex);
  // From here the map owns the record for as long as the window's thread runs.
  desktop.windows[handle] = std::move(window);
  return handle;
}

// The record is taken out of the map under the lock, and the slow join in Finish happens after the
// lock is released, so other calls are not held up. An unknown handle does nothing.
void CloseWindow(HWND handle) {
  std::unique_ptr<Window> closing;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    const auto found = desktop.windows.find(handle);
    if (found == desktop.windows.end()) return;
    closing = std::move(found->second);
    desktop.windows.erase(found);
  }
  Finish(*closing);
}

// Class names are compared without regard to case. When several windows of the class are open, the
// last one in the map's handle order is closed, and only that one.
void CloseWindowOfClass(const std::string& class_name) {
  HWND found = nullptr;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    for (const auto& entry : desktop.windows) {
      char name[kClassNameSize] = {};
      GetClassNameA(entry.first, name, kClassNameSize);
      if (lstrcmpiA(name, class_name.c_str()) == 0) found = entry.first;
    }
  }
  // Qualified so that the Win32 ::CloseWindow, which argument-dependent lookup on HWND would also
  // find, is not a candidate.
  if (found != nullptr) desktop::CloseWindow(found);
}

// Swapping the whole map out under the lock empties the desktop at once; each thread is then
// finished outside the lock.
void CloseAllWindows() {
  std::map<HWND, std::unique_ptr<Window>> windows;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    windows.swap(desktop.windows);
  }
  for (auto& entry : windows) Finish(*entry.second);
}

// An unknown handle gives an empty list without posting anything.
std::vector<UINT> MessagesReceived(HWND handle) {
  Window* window = nullptr;
  {
    Desktop& desktop = State();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    const auto found = desktop.windows.find(handle);
    if (found == desktop.windows.end()) return {};
    window = found->second.get();
  }
  // Posted messages are handled in order: once the marker is handled, those before it are too.
  std::unique_lock<std::mutex> lock(window->mutex);
  // For example, with markers at 3 the target is 4: the wait ends once the thread has handled the
  // marker posted here, and with it every message posted before.
  const unsigned target = window->markers + 1;
  if (PostMessageA(window->handle, kQueueMarker, 0, 0)) {
    // When the post fails there is no wait, and the messages recorded so far are returned.
    window->changed.wait_for(lock, kMarkerWait, [&] { return window->markers >= target; });
  }
  return {window->received.begin(), window->received.end()};
}

// Any earlier helper is stopped first, so only one thread answers boxes at a time; the boxes it
// recorded are dropped.
void AnswerBoxes(const std::vector<BoxAnswer>& answers, bool cancel_after) {
  StopAnswering();
  std::unique_ptr<BoxHelper>& helper = Helper();
  helper = std::make_unique<BoxHelper>();
  helper->answers = answers;
  helper->cancel_after = cancel_after;
  helper->thread = std::thread(AnswerEach, helper.get());
}

// Returns an empty list when no helper is running. shown is read only after the join, so it needs
// no lock.
std::vector<ShownBox> StopAnswering() {
  std::unique_ptr<BoxHelper>& helper = Helper();
  if (!helper) return {};
  helper->stop = true;
  if (helper->thread.joinable()) helper->thread.join();
  std::vector<ShownBox> shown = std::move(helper->shown);
  helper.reset();
  return shown;
}

}  // namespace ardentix::desktop
