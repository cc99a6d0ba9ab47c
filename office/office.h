// Office 95 integration: the Word 7.0 template, the Excel 7.0 add-in, the support library they
// both load, and the installer that drives them for whichever application is installed.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace office {

// Result codes of the item operations.
enum OfficeResult : int {
  kOfficeSuccess = 0,           // done; for a probe: the item is present
  kOfficeFileAbsent = 2,        // a file cannot be opened, or was not deleted
  kOfficeCopyFailed = 4,
  kOfficeAppRunning = 5,
  kOfficeOtherFailure = 9,
  kOfficeNoWordOptions = 12,    // Word's options key cannot be opened
  kOfficeNoStartupPath = 13,    // "Startup-Path" cannot be read
  kOfficeNoStartupFolder = 14,  // Word's startup folder is missing and cannot be created
};

enum OfficeMode : int { kProbe = 0, kInstall = 1, kRemove = 2 };

enum OfficeAppId : int { kExcel7 = 700, kWinWord7 = 701 };

// Buffer sizes that define the limits.
constexpr std::size_t kWordPathSize = 1024;        // WordTemplate's startup and source paths
constexpr std::size_t kOlderWordPathSize = 260;    // RemoveOlderWordTemplate's startup path
constexpr std::size_t kOpenNameSize = 1024;        // each search's static name buffer
constexpr std::size_t kOpenDataSize = 1024;        // an OPEN value's data
constexpr std::size_t kOlderOpenDataSize = 260;    // RemoveOlderExcelAddIn's data
constexpr std::size_t kOlderOpenNameSize = 16;     // RemoveOlderExcelAddIn's names
constexpr std::size_t kAddInTextSize = 268;        // the quoted add-in path
constexpr std::size_t kLibraryPathSize = 1024;     // SupportLibrary's paths
constexpr std::size_t kDefaultSourceSize = 1024;   // the host executable's folder

// OPEN names examined: the searches look at "OPEN" to OPEN99 (the free-name search may yield
// OPEN100); the earlier release's add-in is looked for up to OPEN98 only.
constexpr int kOpenNameCount = 100;
constexpr int kOlderOpenNameCount = 99;

// Registry keys and values (all under HKEY_CURRENT_USER), files and window classes.
inline constexpr char kWordOptionsKey[] = "Software\\Microsoft\\Word\\7.0\\Options";
inline constexpr char kStartupPathValue[] = "Startup-Path";
inline constexpr char kExcelKey[] = "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
inline constexpr char kExcelInstalledKey[] = "Software\\Microsoft\\Excel\\7.0";
inline constexpr char kMarkerKey[] = "Software\\Meridane\\Karvo 98\\Office95";
inline constexpr char kMarkerValue[] = "FirstCall";
inline constexpr char kTemplateName[] = "FVN_OF7.DOT";
inline constexpr char kOlderTemplateName[] = "FVN_WW7.DOT";
inline constexpr char kFolderTestName[] = "fvn_test";
inline constexpr char kAddInName[] = "FVN_OF7.XLA";
inline constexpr char kOlderAddInMarker[] = "FVN_XL7";
inline constexpr char kLibraryName[] = "FVN_OF7.DLL";
inline constexpr char kWordWindowClass[] = "OpusApp";
inline constexpr char kExcelWindowClass[] = "XLMAIN";

// Reads a value's data into `buffer` (`size` bytes, the size passed to the query) and makes it a
// text whatever the value's type: the data is cut at its first NUL, and data without one gets
// one after it. False when the read fails (no such value, data longer than the buffer) or the
// data fills the buffer without a NUL.
bool QueryText(platform::HKEY key, const char* value_name, char* buffer, std::size_t size);

// Word 7.0 template. WordTemplate reads `source_folder` in kInstall mode only; a null one, or
// one too long for the source path, gives kOfficeCopyFailed. A "Startup-Path" that cannot hold
// the template's name in 1,024 bytes gives kOfficeNoStartupPath.
int WordTemplate(int mode, const char* source_folder);
int WriteFirstCallMarker();
// 1 when nothing is left to remove (a startup path too long for 260 bytes included); 0 while
// Word runs or when the older template cannot be deleted.
int RemoveOlderWordTemplate();
// 1 when the file can be opened for reading; no critical-error box is shown meanwhile.
int ProbeFile(const char* path);

// Excel 7.0 add-in and the support library. The searches return a name in their own static
// buffer (valid until the same search runs again), or null for none. FindFreeOpenValue never
// yields the name of a value that exists: it is null when "OPEN" to OPEN100 all exist.
const char* FindAddInValue();
const char* FindFreeOpenValue();
int ExcelAddIn(int mode);
// kOfficeOtherFailure for a null source folder or one of more than 253 characters.
int RegisterExcelAddIn(const char* source_folder);
// kOfficeCopyFailed in kInstall mode for a null source folder or one too long for the path.
int SupportLibrary(int mode, const char* source_folder);
int RemoveOlderExcelAddIn();

// The installer. A null source folder stands for the folder of the host process's executable;
// when its name cannot be had whole or holds no backslash, the item operations get no folder
// and refuse.
int InstallOfficeSupport(const char* source_folder);
int InstallForOfficeApps(const char* source_folder);
int IsOfficeAppInstalled(int app);
int IsIntegrationPresent(int app);
int IsOfficeAppRunning(int app);
int InstallIntegration(int app, const char* source_folder);
int RemoveIntegration(int app);

}  // namespace office
