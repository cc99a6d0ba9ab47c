// The model machine's desktop: windows, messages, message boxes and fonts (see machine_internal.h).
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"

namespace emu {
namespace internal {
void ResetDesktop() {}
std::string DesktopText() { return {}; }
bool LoadDesktopLine(const std::string&, const std::string&) { return true; }
}  // namespace internal
}  // namespace emu

// Not yet modelled: every call fails.
namespace platform {
HWND FindWindow(const char*, const char*) { return nullptr; }
UINT RegisterWindowMessage(const char*) { return 0; }
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT SendMessageTimeout(HWND, UINT, WPARAM, LPARAM, UINT, UINT, DWORD_PTR*) { return 0; }
int MessageBox(HWND, const char*, const char*, UINT) { return 0; }
int AddFontResource(const char*) { return 0; }
BOOL RemoveFontResource(const char*) { return 0; }
BOOL CreateScalableFontResource(DWORD, const char*, const char*, const char*) { return 0; }
}  // namespace platform
