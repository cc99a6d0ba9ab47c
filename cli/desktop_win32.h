// This system's desktop, driven as a user would: top-level windows of a class, each on a thread
// of its own that pumps its messages (a program that is running), and message boxes answered by a
// helper thread that finds each box on screen, records it and presses a button. Used by
// ardentix.exe test and by the suite under Wine; needs a display (under Wine, an X server).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ardentix::desktop {

// A hidden top-level window of `class_name` (titled with it), open until CloseWindow or
// CloseAllWindows; null when none can be made (no display).
HWND OpenWindow(const std::string& class_name);
void CloseWindow(HWND window);
// Closes one window of the class opened here; its thread has ended when this returns, so
// FindWindow no longer sees it.
void CloseWindowOfClass(const std::string& class_name);
void CloseAllWindows();
// Messages in the registered range that reached `window`, waiting a moment for posted ones.
std::vector<UINT> MessagesReceived(HWND window);

// The answer to one box: a button (IDRETRY, IDCANCEL, ...), the user first closing the window of
// a class while the box is up (empty: none).
struct BoxAnswer {
  int button = IDCANCEL;
  std::string close_class;
};
struct ShownBox {
  std::string text;  // the bytes of the text, in the ANSI code page
  std::string caption;
  std::string owner_class;  // empty when it has no owner
  int answer = 0;           // the button pressed
};
// The next boxes this process shows are answered with `answers`, in order; with `cancel_after`,
// boxes past them are answered Cancel (and recorded) rather than left up. Stops an earlier helper.
void AnswerBoxes(const std::vector<BoxAnswer>& answers, bool cancel_after = false);
// Stops the helper (every box shown has returned by now) and gives the boxes it met.
std::vector<ShownBox> StopAnswering();

}  // namespace ardentix::desktop
