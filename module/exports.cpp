// Export shells: convert the arguments, call one subsystem function, return its result. With
// the install log asked for, each shell also records the call, its arguments and its result.
#include "module/exports.h"

#include "common/install_log.h"
#include "fonts/fonts.h"
#include "office/office.h"
#include "regscript/regscript.h"
#include "setup/setup.h"

namespace {

const regscript::ScriptContext* Context(const ArdentixScriptContext* context) {
  static_assert(sizeof(ArdentixScriptContext) == sizeof(regscript::ScriptContext));
  return reinterpret_cast<const regscript::ScriptContext*>(context);
}

// The call's line: the export's name, its arguments (added by the caller) and the system code
// page that the log's texts are in.
installlog::Line& Called(installlog::Line& line) {
  return line.Number("acp", static_cast<long long>(platform::GetACP()));
}

int Returned(const char* export_name, int result) {
  installlog::Line("return").Word(export_name).Number("result", result);
  return result;
}

}  // namespace

extern "C" {

int ARDENTIX_STDCALL DoReg(const char* script_path, const ArdentixScriptContext* context,
                           int flag) {
  installlog::Session log;
  if (installlog::On()) {
    // The context's strings are read only where a macro uses them (a "context" line then).
    installlog::Line call("call");
    call.Word("DoReg").Text("script", script_path).Bare("context", context ? "given" : "null");
    Called(call.Number("flag", flag));
  }
  return Returned("DoReg", regscript::DoReg(script_path, Context(context), flag));
}

int ARDENTIX_STDCALL UndoReg(const char* script_path, const ArdentixScriptContext* context,
                             int flag) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    call.Word("UndoReg").Text("script", script_path).Bare("context", context ? "given" : "null");
    Called(call.Number("flag", flag));
  }
  return Returned("UndoReg", regscript::UndoReg(script_path, Context(context), flag));
}

int ARDENTIX_STDCALL RegisterFolvan(const char* folder) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("RegisterFolvan").Text("folder", folder));
  }
  return Returned("RegisterFolvan", regscript::RegisterFolvan(folder));
}

int ARDENTIX_STDCALL UnregisterFolvan(const char* folder) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("UnregisterFolvan").Text("folder", folder));
  }
  return Returned("UnregisterFolvan", regscript::UnregisterFolvan(folder));
}

int ARDENTIX_STDCALL GetFolder(int code, char* path) {
  installlog::Session log;
  if (installlog::On()) {
    const char shown[] = {static_cast<char>(code), '\0'};
    installlog::Line call("call");
    Called(call.Word("GetFolder").Bytes("code", shown, 1));
  }
  const int result = regscript::GetFolder(code, path);
  if (result != 0) installlog::Line("folder").Text("path", path);
  return Returned("GetFolder", result);
}

int ARDENTIX_STDCALL InstallOfficeSupport(const char* source_folder) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("InstallOfficeSupport").Text("source", source_folder));
  }
  return Returned("InstallOfficeSupport", office::InstallOfficeSupport(source_folder));
}

int ARDENTIX_CDECL CheckApplicationsActive(void) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("CheckApplicationsActive"));
  }
  return Returned("CheckApplicationsActive", setup::CheckApplicationsActive());
}

int ARDENTIX_STDCALL Internal015(char* folder) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("Internal015"));
  }
  const int result = setup::Internal015(folder);
  if (folder != nullptr) installlog::Line("folder").Text("path", folder);
  return Returned("Internal015", result);
}

int ARDENTIX_STDCALL Internal012(const char* folder, const char* path) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("Internal012").Text("folder", folder).Text("path", path));
  }
  return Returned("Internal012", setup::Internal012(folder, path));
}

int ARDENTIX_CDECL Internal010(void) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("Internal010"));
  }
  return Returned("Internal010", setup::Internal010());
}

int ARDENTIX_STDCALL Internal007(const char* font_list_path, int substitutes_only) {
  installlog::Session log;
  if (installlog::On()) {
    installlog::Line call("call");
    Called(call.Word("Internal007").Text("list", font_list_path).Number("substitutes_only",
                                                                          substitutes_only));
  }
  return Returned("Internal007", fonts::Internal007(font_list_path, substitutes_only));
}

}  // extern "C"
