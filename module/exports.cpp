// Export shells: convert the arguments, call one subsystem function, return its result.
#include "module/exports.h"

#include "regscript/regscript.h"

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

}  // extern "C"
