/* Ardentix.dll for C and C++ callers: every export with its calling convention, its buffers and
   its result. Link the import library (libArdentix.dll.a for mingw, Ardentix.lib for Microsoft's
   linker) or load the DLL and look the names up; docs/exports.md describes each call in full.

   Strings are NUL-terminated ANSI byte strings in the system code page. Output buffers are the
   caller's and must hold ARDENTIX_PATH_SIZE (260) bytes. Calls must not overlap: some results
   live in the library's own storage until the next call of the same export. */
#ifndef ARDENTIX_H
#define ARDENTIX_H

/* Windows' standard calling convention (WINAPI) for most exports, the C convention for the two
   that take no arguments. Both are the one x64 convention in a 64-bit build; elsewhere (the
   library's own Linux build) they are empty. */
#if defined(_WIN32) && !defined(_WIN64)
#define ARDENTIX_STDCALL __stdcall
#define ARDENTIX_CDECL __cdecl
#else
#define ARDENTIX_STDCALL
#define ARDENTIX_CDECL
#endif

/* The size of every path buffer the library writes into: the Windows path limit. */
#define ARDENTIX_PATH_SIZE 260

#ifdef __cplusplus
extern "C" {
#endif

/* The texts a registry script's "$0" and "$4" stand for: two pointers side by side, in this
   order. Each is read only when a script text uses its macro, never written, and not kept after
   the call; a script that uses neither never reads the record, so it may then be null. */
struct ArdentixScriptContext {
  const char* path0;
  const char* path4;
};
typedef struct ArdentixScriptContext ArdentixScriptContext;

/* Registry scripts (ordinals 1 to 4). Each returns 1 when every entry was carried out (a missing
   script counts as empty) and 0 at the first entry that failed, leaving what was done before it.
   flag is accepted and ignored. */
int ARDENTIX_STDCALL DoReg(const char* script_path, const ArdentixScriptContext* context,
                           int flag); /* writes every registry section */
int ARDENTIX_STDCALL UndoReg(const char* script_path, const ArdentixScriptContext* context,
                             int flag); /* carries out the UNINSTALL section */
/* DoReg and UndoReg of folder\FOLVAN.SRG with "$0" = the folder with a trailing backslash
   (at most 249 characters with it); 0 for an empty folder. */
int ARDENTIX_STDCALL RegisterFolvan(const char* folder);
int ARDENTIX_STDCALL UnregisterFolvan(const char* folder);

/* Ordinal 28: the path of a one-character folder code (the low byte of code: '1' Windows,
   '2'/'3' system, '5'-'9' and 'A','C','D','E' shell folders, 'B' Program Files, 'F' temporary
   folder without its trailing backslash) into path (ARDENTIX_PATH_SIZE bytes). 1 when a path was
   written, 0 otherwise (path untouched for a byte that is no folder code). */
int ARDENTIX_STDCALL GetFolder(int code, char* path);

/* Ordinal 11: registers the fonts that the font list file's "Fonts" and "TrueTypes" sections
   name (their files must already lie in the Fonts folder), lists them in WIN.INI and copies its
   "FontSubstitutes" into WIN.INI; a non-zero substitutes_only copies the substitutes alone.
   1 on success, 0 at the first entry that failed. */
int ARDENTIX_STDCALL Internal007(const char* font_list_path, int substitutes_only);

/* Ordinal 14, C convention: does nothing; returns 0. */
int ARDENTIX_CDECL Internal010(void);

/* Ordinal 16: writes path as key "Path" of section "Setup" in folder\Folvan32.uni. 1 when the
   entry was written, 0 when not. */
int ARDENTIX_STDCALL Internal012(const char* folder, const char* path);

/* Ordinal 18, C convention: while one of a fixed list of programs runs, shows a Retry/Cancel
   message box. 1 when none runs (any longer), 0 when the user did not choose Retry. */
int ARDENTIX_CDECL CheckApplicationsActive(void);

/* Ordinal 19: installs the Word 7.0 template and Excel 7.0 add-in from source_folder (no trailing
   backslash; null: the folder of the calling program). 1 when all succeeded, 0 otherwise. */
int ARDENTIX_STDCALL InstallOfficeSupport(const char* source_folder);

/* Ordinal 21: the folder of the installed translation program into folder (ARDENTIX_PATH_SIZE
   bytes), "C:\" when none is recorded. Always 1. */
int ARDENTIX_STDCALL Internal015(char* folder);

/* Pointer types for callers that load the library and look the exports up by name. */
typedef int(ARDENTIX_STDCALL* ArdentixDoRegFn)(const char*, const ArdentixScriptContext*, int);
typedef int(ARDENTIX_STDCALL* ArdentixUndoRegFn)(const char*, const ArdentixScriptContext*, int);
typedef int(ARDENTIX_STDCALL* ArdentixRegisterFolvanFn)(const char*);
typedef int(ARDENTIX_STDCALL* ArdentixUnregisterFolvanFn)(const char*);
typedef int(ARDENTIX_STDCALL* ArdentixGetFolderFn)(int, char*);
typedef int(ARDENTIX_STDCALL* ArdentixInternal007Fn)(const char*, int);
typedef int(ARDENTIX_CDECL* ArdentixInternal010Fn)(void);
typedef int(ARDENTIX_STDCALL* ArdentixInternal012Fn)(const char*, const char*);
typedef int(ARDENTIX_CDECL* ArdentixCheckApplicationsActiveFn)(void);
typedef int(ARDENTIX_STDCALL* ArdentixInstallOfficeSupportFn)(const char*);
typedef int(ARDENTIX_STDCALL* ArdentixInternal015Fn)(char*);

#ifdef __cplusplus
}
#endif

#endif /* ARDENTIX_H */
