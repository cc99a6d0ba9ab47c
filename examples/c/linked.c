/* A caller linked against the import library (libArdentix.dll.a or Ardentix.lib): applies a
   registry script with both context strings, reads the values back, takes them away again with
   the script's UNINSTALL section, and records a path with Internal012. Exits 0 when each step
   left what it should. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ardentix.h"

#define EXAMPLE_KEY "Software\\Ardentix Example"

/* "$0" is the program's folder (with its trailing backslash), "$4" a second path; the script's
   doubled backslash stands for one. */
static const char script[] =
    "[HKEY_CURRENT_USER\\" EXAMPLE_KEY "]\r\n"
    "Program=$0example.exe\r\n"
    "Data=$4\r\n"
    "Version=dword:00000100\r\n"
    "[UNINSTALL]\r\n"
    "HKEY_CURRENT_USER\\" EXAMPLE_KEY "=\r\n";

/* The text of a string value of the example key, or "" when there is none. */
static const char* ReadValue(const char* name) {
  static char text[512];
  DWORD size = sizeof text - 1;
  HKEY key;
  text[0] = '\0';
  if (RegOpenKeyA(HKEY_CURRENT_USER, EXAMPLE_KEY, &key) != ERROR_SUCCESS) return text;
  if (RegQueryValueExA(key, name, NULL, NULL, (BYTE*)text, &size) != ERROR_SUCCESS) size = 0;
  text[size] = '\0';
  RegCloseKey(key);
  return text;
}

static int Check(const char* what, const char* got, const char* wanted) {
  int ok = strcmp(got, wanted) == 0;
  printf("%s %s: '%s'%s%s%s\n", ok ? "ok  " : "FAIL", what, got, ok ? "" : " (wanted '",
         ok ? "" : wanted, ok ? "" : "')");
  return ok;
}

int main(void) {
  char folder[ARDENTIX_PATH_SIZE], script_path[MAX_PATH], recorded[MAX_PATH];
  ArdentixScriptContext context;
  FILE* file;
  int ok = 1;
  HKEY key;

  /* The temporary folder ('F', without its trailing backslash) holds the script. */
  if (GetFolder('F', folder) != 1) return 1;
  snprintf(script_path, sizeof script_path, "%s\\ardentix-example.srg", folder);
  file = fopen(script_path, "wb");
  if (file == NULL || fwrite(script, 1, sizeof script - 1, file) != sizeof script - 1) return 1;
  fclose(file);

  context.path0 = "C:\\Program Files\\Ardentix Example\\";
  context.path4 = "D:\\Shared Data";
  ok &= DoReg(script_path, &context, 0) == 1;
  ok &= Check("Program", ReadValue("Program"), "C:\\Program Files\\Ardentix Example\\example.exe");
  /* Expansion adds a trailing backslash to a macro's text where there is none. */
  ok &= Check("Data", ReadValue("Data"), "D:\\Shared Data\\");

  ok &= UndoReg(script_path, &context, 0) == 1;
  if (RegOpenKeyA(HKEY_CURRENT_USER, EXAMPLE_KEY, &key) == ERROR_SUCCESS) {
    printf("FAIL the key is still there after UndoReg\n");
    RegCloseKey(key);
    ok = 0;
  }

  ok &= Internal012(folder, "C:\\Program Files\\Ardentix Example\\example.exe") == 1;
  snprintf(script_path + strlen(folder), sizeof script_path - strlen(folder), "\\Folvan32.uni");
  GetPrivateProfileStringA("Setup", "Path", "", recorded, sizeof recorded, script_path);
  ok &= Check("Folvan32.uni Path", recorded, "C:\\Program Files\\Ardentix Example\\example.exe");
  DeleteFileA(script_path);
  snprintf(script_path, sizeof script_path, "%s\\ardentix-example.srg", folder);
  DeleteFileA(script_path);

  printf("%s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
