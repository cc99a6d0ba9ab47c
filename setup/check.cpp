// Running-application check: holds setup back, with a Russian message box, while one of a fixed
// list of programs has a top-level window.

#include "common/events.h"
#include "platform/platform.h"
#include "setup/setup.h"

namespace setup {
namespace {

using platform::HWND;
using platform::UINT;

constexpr char kGoHomeMessageName[] = "FOLVAN_GO_HOME";
constexpr char kOwnerClass[] = "InstallShield_Win";
constexpr char kCaption[] = "Setup";
constexpr UINT kMessageBoxStyle = platform::MB_ICONERROR | platform::MB_RETRYCANCEL;  // 0x15

// The texts are code page 1251 bytes: the ANSI message box shows them unchanged.
// "Пожалуйста, завершите работу %s."
constexpr char kMessageFormat[] =
    "\xcf\xee\xe6\xe0\xeb\xf3\xe9\xf1\xf2\xe0, \xe7\xe0\xe2\xe5\xf0\xf8\xe8\xf2\xe5 "
    "\xf0\xe0\xe1\xee\xf2\xf3 %s.";
// "другой копии Karvo(Corvalis) Setup": worded to follow the format.
constexpr char kAnotherSetupName[] =
    "\xe4\xf0\xf3\xe3\xee\xe9 \xea\xee\xef\xe8\xe8 Karvo(Corvalis) Setup";

struct RunningApplication {
  const char* window_class;
  const char* display_name;
};

// In order: the first class with a window names the program in the message.
constexpr RunningApplication kRunningApplications[] = {
    {"FolvanSetup", kAnotherSetupName},
    {"DAzadiWindow", kAnotherSetupName},
    {"TFolvanWindow", "Karvo(Corvalis)"},
    {"OpusApp", "Microsoft Word"},
    {"XLMAIN", "Microsoft Excel"},
    {"Microsoft Exchange 4.0 Viewer", "Microsoft Exchange"},
    {"rctrl_renwnd32", "Microsoft Outlook"},
};

constexpr std::size_t Length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Every composed text fits the buffer: the format less its "%s", the name and the NUL.
constexpr bool EveryTextFits() {
  for (const RunningApplication& application : kRunningApplications) {
    if (Length(kMessageFormat) - 2 + Length(application.display_name) + 1 > kMessageTextSize) {
      return false;
    }
  }
  return true;
}
static_assert(EveryTextFits());

// The display name of the first listed class that has a top-level window (any title), or null.
const char* FirstRunningApplication() {
  for (const RunningApplication& application : kRunningApplications) {
    if (platform::FindWindow(application.window_class, nullptr) != nullptr) {
      events::Emit<events::Kind::kSetupRunning>(application.window_class);
      return application.display_name;
    }
  }
  events::Emit<events::Kind::kSetupNoneRunning>();
  return nullptr;
}

}  // namespace

int CheckApplicationsActive() {
  // Posted once per call, not on Retry; the receivers are not waited for.
  const UINT go_home = platform::RegisterWindowMessage(kGoHomeMessageName);
  if (go_home != 0) platform::PostMessage(platform::HWND_BROADCAST, go_home, 0, 0);
  events::Emit<events::Kind::kSetupBroadcast>(kGoHomeMessageName, go_home != 0);

  // Looked up once: this owner (or none) holds every box of the call.
  const HWND owner = platform::FindWindow(kOwnerClass, nullptr);
  events::Emit<events::Kind::kSetupOwner>(kOwnerClass, owner != nullptr);

  for (;;) {
    const char* display_name = FirstRunningApplication();
    if (display_name == nullptr) return 1;
    char text[kMessageTextSize];
    platform::wsprintf(text, kMessageFormat, display_name);  // fits: checked above
    // Cancel, and a box that could not be shown (0, or -1 under Wine without a display), give up.
    const int answer = platform::MessageBox(owner, text, kCaption, kMessageBoxStyle);
    events::Emit<events::Kind::kSetupBox>(text, answer,
                                          answer == platform::IDRETRY    ? "retry"
                                          : answer == platform::IDCANCEL ? "cancel"
                                                                         : "none");
    if (answer != platform::IDRETRY) return 0;
  }
}

}  // namespace setup
