/* A caller that loads Ardentix.dll at run time and looks its exports up by name: what a setup
   program does when the library is unpacked into a temporary folder first. It asks for the
   Windows folder, the translation program's folder and whether setup may go on, and exits 0 when
   every export was found and every answer is what a fresh system gives. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ardentix.h"

/* GetProcAddress answers with a generic function pointer; each export has its own type. */
#define LOOK_UP(type, name) ((type)(void (*)(void))GetProcAddress(library, name))

int main(void) {
  static const char* const names[] = {
      "DoReg",       "UndoReg",     "RegisterFolvan",          "UnregisterFolvan",
      "GetFolder",   "Internal007", "Internal010",             "Internal012",
      "Internal015", "InstallOfficeSupport", "CheckApplicationsActive"};
  HMODULE library = LoadLibraryA("Ardentix.dll");
  ArdentixGetFolderFn get_folder;
  ArdentixInternal015Fn program_folder;
  ArdentixInternal010Fn internal010;
  ArdentixCheckApplicationsActiveFn check_applications;
  char path[ARDENTIX_PATH_SIZE];
  int failed = 0;
  size_t i;

  if (library == NULL) {
    fprintf(stderr, "cannot load Ardentix.dll (error %lu)\n", GetLastError());
    return 1;
  }
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (GetProcAddress(library, names[i]) == NULL) {
      printf("export %s not found\n", names[i]);
      failed = 1;
    }
  }
  get_folder = LOOK_UP(ArdentixGetFolderFn, "GetFolder");
  program_folder = LOOK_UP(ArdentixInternal015Fn, "Internal015");
  internal010 = LOOK_UP(ArdentixInternal010Fn, "Internal010");
  check_applications = LOOK_UP(ArdentixCheckApplicationsActiveFn, "CheckApplicationsActive");
  if (failed || !get_folder || !program_folder || !internal010 || !check_applications) {
    FreeLibrary(library);
    return 1;
  }

  /* '1' is the Windows folder: the same text as the system's own answer. */
  {
    char windows[MAX_PATH];
    int result = get_folder('1', path);
    GetWindowsDirectoryA(windows, sizeof windows);
    printf("GetFolder('1') = %d, %s\n", result, result ? path : "");
    if (result != 1 || strcmp(path, windows) != 0) failed = 1;
  }
  /* 'G' is no folder code: 0, and the buffer keeps what it held. */
  strcpy(path, "untouched");
  if (get_folder('G', path) != 0 || strcmp(path, "untouched") != 0) {
    printf("GetFolder('G') did not fail cleanly\n");
    failed = 1;
  }
  /* Without a recorded translation program the answer is C:\ (and always 1). */
  printf("Internal015 = %d, %s\n", program_folder(path), path);
  if (strcmp(path, "C:\\") != 0) failed = 1;
  /* The two C-convention exports: a wrong convention would unbalance the stack here. */
  printf("Internal010 = %d\n", internal010());
  printf("CheckApplicationsActive = %d\n", check_applications());
  if (internal010() != 0 || check_applications() != 1) failed = 1;

  FreeLibrary(library);
  printf("%s\n", failed ? "FAILED" : "ok");
  return failed;
}
