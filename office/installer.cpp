// The Office support installer: removes the earlier release's template and add-in value, then,
// for Excel 7.0 and Word 7.0 in turn, reinstalls this release's integration where the
// application is installed, with the support library after each.
#include <cstring>

#include "common/events.h"
#include "office/office.h"

namespace office {
namespace {

using platform::DWORD;
using platform::HKEY;

constexpr int kAppOrder[] = {kExcel7, kWinWord7};

// The default source folder, built afresh by each installation that needs it.
char g_default_source[kDefaultSourceSize];

// The folder of the host process's executable (without its backslash), or null when the name
// cannot be had whole. A name without any backslash names no folder: a relative one would do for
// the copies but not for the add-in value, which Excel reads from its own current folder.
const char* DefaultSourceFolder() {
  const DWORD length =
      platform::GetModuleFileName(nullptr, g_default_source, sizeof g_default_source);
  // 0 is a failure; a name that fills the buffer was cut short (and may lack its NUL).
  if (length == 0 || length >= sizeof g_default_source) return nullptr;
  g_default_source[length] = '\0';
  char* backslash = std::strrchr(g_default_source, '\\');
  if (backslash == nullptr) return nullptr;
  *backslash = '\0';
  return g_default_source;
}

bool WindowExists(const char* class_name) {
  return platform::FindWindow(class_name, nullptr) != nullptr;
}

}  // namespace

int InstallOfficeSupport(const char* source_folder) {
  if (RemoveOlderWordTemplate() == 0) return 0;
  if (RemoveOlderExcelAddIn() == 0) return 0;
  return InstallForOfficeApps(source_folder);
}

int InstallForOfficeApps(const char* source_folder) {
  int result = 1;
  for (const int app : kAppOrder) {
    const char* name = app == kExcel7 ? "Excel 7.0" : "Word 7.0";
    if (IsOfficeAppInstalled(app) == 0) {
      events::Emit<events::Kind::kOfficeAppAbsent>(name);
      continue;
    }
    // A removal that fails does not keep the installation from being tried.
    if (IsIntegrationPresent(app) == 1) {
      const int removed = RemoveIntegration(app);
      events::Emit<events::Kind::kOfficeRemove>(name, removed);
    }
    if (IsOfficeAppRunning(app) == 1) {
      events::Emit<events::Kind::kOfficeAppRunning>(
          name, "the application is running: nothing is installed for it");
      result = 0;
      continue;
    }
    const int installed = InstallIntegration(app, source_folder);
    events::Emit<events::Kind::kOfficeInstall>(name, installed);
    if (installed != kOfficeSuccess) result = 0;
  }
  return result;
}

int IsOfficeAppInstalled(int app) {
  const char* path = app == kExcel7 ? kExcelInstalledKey : app == kWinWord7 ? kWordOptionsKey
                                                                             : nullptr;
  if (path == nullptr) return 0;
  HKEY key = nullptr;
  if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, path, &key) != platform::ERROR_SUCCESS) {
    return 0;
  }
  platform::RegCloseKey(key);
  return 1;
}

int IsIntegrationPresent(int app) {
  // The library is probed only when the application's own item is there.
  if (app == kExcel7) {
    return ExcelAddIn(kProbe) == kOfficeSuccess && SupportLibrary(kProbe, nullptr) == kOfficeSuccess
               ? 1
               : 0;
  }
  if (app == kWinWord7) {
    return WordTemplate(kProbe, nullptr) == kOfficeSuccess &&
                   SupportLibrary(kProbe, nullptr) == kOfficeSuccess
               ? 1
               : 0;
  }
  return 0;
}

int IsOfficeAppRunning(int app) {
  // Word's integration also counts as in use while Excel runs.
  if (app == kWinWord7) {
    return WindowExists(kWordWindowClass) || WindowExists(kExcelWindowClass) ? 1 : 0;
  }
  if (app == kExcel7) return WindowExists(kExcelWindowClass) ? 1 : 0;
  return 0;
}

int InstallIntegration(int app, const char* source_folder) {
  if (IsOfficeAppRunning(app) == 1) return kOfficeAppRunning;
  // When the default cannot be had either, the item operations get no folder and refuse (4 for
  // the template, 9 for the add-in).
  if (source_folder == nullptr) {
    source_folder = DefaultSourceFolder();
    events::Emit<events::Kind::kOfficeDefaultSource>(source_folder);
  }
  int result;
  if (app == kWinWord7) {
    result = WordTemplate(kInstall, source_folder);
  } else if (app == kExcel7) {
    result = RegisterExcelAddIn(source_folder);
  } else {
    return kOfficeOtherFailure;
  }
  if (result != kOfficeSuccess) return result;
  return SupportLibrary(kInstall, source_folder);
}

int RemoveIntegration(int app) {
  if (IsOfficeAppRunning(app) == 1) return kOfficeAppRunning;
  if (app == kWinWord7) return WordTemplate(kRemove, nullptr);
  if (app == kExcel7) return ExcelAddIn(kRemove);
  return kOfficeSuccess;
}

}  // namespace office
