// The library's exports as the command calls them. The Linux command has them linked in, over the
// model machine (cli/exports_linked.cpp); ardentix.exe finds them in the Ardentix.dll next to it,
// over the real system (cli/exports_dll.cpp). Handlers call them through here only, so that both
// programs run the same handler.
#pragma once

#include "include/ardentix.h"

namespace ardentix::cli {

struct Exports {
  ArdentixDoRegFn DoReg;
  ArdentixUndoRegFn UndoReg;
  ArdentixRegisterFolvanFn RegisterFolvan;
  ArdentixUnregisterFolvanFn UnregisterFolvan;
  ArdentixGetFolderFn GetFolder;
  ArdentixInternal007Fn Internal007;
  ArdentixInternal010Fn Internal010;
  ArdentixInternal012Fn Internal012;
  ArdentixCheckApplicationsActiveFn CheckApplicationsActive;
  ArdentixInstallOfficeSupportFn InstallOfficeSupport;
  ArdentixInternal015Fn Internal015;
};

// The exports, or nullptr after an error message on stderr (ardentix.exe: the library cannot be
// loaded, or lacks one of them).
const Exports* LibraryExports();

}  // namespace ardentix::cli
