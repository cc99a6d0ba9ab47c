// The library's exports: C linkage, the Windows standard calling convention on 32-bit Windows.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define ARDENTIX_STDCALL __stdcall
#define ARDENTIX_CDECL __cdecl
#else
#define ARDENTIX_STDCALL
#define ARDENTIX_CDECL
#endif

// The export table itself is module/Ardentix.def.
extern "C" {

// The record of two string pointers that "$0" and "$4" stand for.
struct ArdentixScriptContext {
  const char* path0;
  const char* path4;
};

int ARDENTIX_STDCALL DoReg(const char* script_path,
                                           const ArdentixScriptContext* context, int flag);
int ARDENTIX_STDCALL UndoReg(const char* script_path,
                                             const ArdentixScriptContext* context, int flag);
int ARDENTIX_STDCALL RegisterFolvan(const char* folder);
int ARDENTIX_STDCALL UnregisterFolvan(const char* folder);
int ARDENTIX_STDCALL GetFolder(int code, char* path);

int ARDENTIX_STDCALL InstallOfficeSupport(const char* source_folder);

int ARDENTIX_CDECL CheckApplicationsActive(void);
int ARDENTIX_STDCALL Internal015(char* folder);
int ARDENTIX_STDCALL Internal012(const char* folder, const char* path);
int ARDENTIX_CDECL Internal010(void);

int ARDENTIX_STDCALL Internal007(const char* font_list_path, int substitutes_only);

}  // extern "C"
