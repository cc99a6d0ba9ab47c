// Export shells: convert the arguments, call one subsystem function, return its result.
#include "module/exports.h"

#include "fonts/fonts.h"
#include "office/office.h"
#include "regscript/regscript.h"
#include "setup/setup.h"

namespace {

const regscript::ScriptContext* Context(const ArdentixScriptContext* context) {
  static_assert(sizeof(ArdentixScriptContext) == sizeof(regscript::ScriptContext));
  return reinterpret_cast<const regscript::ScriptContext*>(context);
}

}  // namespace

extern "C" {

int ARDENTIX_STDCALL DoReg(const char* script_path, const ArdentixScriptContext* context,
                           int flag) {
  return regscript::DoReg(script_path, Context(context), flag);
}

int ARDENTIX_STDCALL UndoReg(const char* script_path, const ArdentixScriptContext* context,
                             int flag) {
  return regscript::UndoReg(script_path, Context(context), flag);
}

int ARDENTIX_STDCALL RegisterFolvan(const char* folder) { return regscript::RegisterFolvan(folder); }

int ARDENTIX_STDCALL UnregisterFolvan(const char* folder) {
  return regscript::UnregisterFolvan(folder);
}

int ARDENTIX_STDCALL GetFolder(int code, char* path) { return regscript::GetFolder(code, path); }

int ARDENTIX_STDCALL InstallOfficeSupport(const char* source_folder) {
  return office::InstallOfficeSupport(source_folder);
}

int ARDENTIX_CDECL CheckApplicationsActive(void) { return setup::CheckApplicationsActive(); }

int ARDENTIX_STDCALL Internal015(char* folder) { return setup::Internal015(folder); }

int ARDENTIX_STDCALL Internal012(const char* folder, const char* path) {
  return setup::Internal012(folder, path);
}

int ARDENTIX_CDECL Internal010(void) { return setup::Internal010(); }

int ARDENTIX_STDCALL Internal007(const char* font_list_path, int substitutes_only) {
  return fonts::Internal007(font_list_path, substitutes_only);
}

}  // extern "C"
