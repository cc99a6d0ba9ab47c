// Export shells: convert the arguments, call one subsystem function, return its result. Each
// shell also records the call, its arguments and its result as events (common/events.h).
#include "module/exports.h"

#include "common/events.h"
#include "fonts/fonts.h"
#include "office/office.h"
#include "regscript/regscript.h"
#include "setup/setup.h"

namespace {

const regscript::ScriptContext* Context(const ArdentixScriptContext* context) {
  // The cast hands the caller's record to the engine as it is; the assert checks only that the
  // sizes match, so both records must keep the same two pointers in the same order.
  static_assert(sizeof(ArdentixScriptContext) == sizeof(regscript::ScriptContext));
  return reinterpret_cast<const regscript::ScriptContext*>(context);
}

// The system code page that the call's texts are in, given with the call.
long CodePage() { return static_cast<long>(platform::GetACP()); }

// Every shell returns through here, so each call's event record ends with a return event carrying
// the result.
int Returned(const char* export_name, int result) {
  events::Emit<events::Kind::kReturn>(export_name, result);
  return result;
}

// Only whether a context was passed is logged; its strings are logged only when a macro reads
// them.
const char* Given(const ArdentixScriptContext* context) { return context ? "given" : "null"; }

}  // namespace

extern "C" {

int ARDENTIX_STDCALL DoReg(const char* script_path, const ArdentixScriptContext* context,
                           int flag) {
  // Each shell opens its session before its first event, and the session lives until the result
  // has been logged.
  events::Session session;
  // The context's strings are read only where a macro uses them (a "context" event then).
  events::Emit<events::Kind::kCallScript>("DoReg", script_path, Given(context), flag, CodePage());
  // The engine gets the caller's flag and context unchanged; the shell adds only events.
  return Returned("DoReg", regscript::DoReg(script_path, Context(context), flag));
}

int ARDENTIX_STDCALL UndoReg(const char* script_path, const ArdentixScriptContext* context,
                             int flag) {
  events::Session session;
  events::Emit<events::Kind::kCallScript>("UndoReg", script_path, Given(context), flag,
                                          CodePage());
  return Returned("UndoReg", regscript::UndoReg(script_path, Context(context), flag));
}

int ARDENTIX_STDCALL RegisterFolvan(const char* folder) {
  events::Session session;
  events::Emit<events::Kind::kCallFolder>("RegisterFolvan", folder, CodePage());
  return Returned("RegisterFolvan", regscript::RegisterFolvan(folder));
}

int ARDENTIX_STDCALL UnregisterFolvan(const char* folder) {
  events::Session session;
  events::Emit<events::Kind::kCallFolder>("UnregisterFolvan", folder, CodePage());
  return Returned("UnregisterFolvan", regscript::UnregisterFolvan(folder));
}

int ARDENTIX_STDCALL GetFolder(int code, char* path) {
  events::Session session;
  events::Emit<events::Kind::kCallCode>("GetFolder", code, CodePage());
  const int result = regscript::GetFolder(code, path);
  // A folder event only on success, since the path buffer is not written on failure.
  if (result != 0) events::Emit<events::Kind::kFolder>(path);
  return Returned("GetFolder", result);
}

int ARDENTIX_STDCALL InstallOfficeSupport(const char* source_folder) {
  events::Session session;
  events::Emit<events::Kind::kCallSource>("InstallOfficeSupport", source_folder, CodePage());
  return Returned("InstallOfficeSupport", office::InstallOfficeSupport(source_folder));
}

int ARDENTIX_CDECL CheckApplicationsActive(void) {
  events::Session session;
  events::Emit<events::Kind::kCall>("CheckApplicationsActive", CodePage());
  return Returned("CheckApplicationsActive", setup::CheckApplicationsActive());
}

int ARDENTIX_STDCALL Internal015(char* folder) {
  events::Session session;
  events::Emit<events::Kind::kCall>("Internal015", CodePage());
  const int result = setup::Internal015(folder);
  // The folder is logged whenever a buffer was given, since the header documents this call as
  // always returning 1 and always writing the buffer.
  if (folder != nullptr) events::Emit<events::Kind::kFolder>(folder);
  return Returned("Internal015", result);
}

int ARDENTIX_STDCALL Internal012(const char* folder, const char* path) {
  events::Session session;
  events::Emit<events::Kind::kCallRecordPath>("Internal012", folder, path, CodePage());
  return Returned("Internal012", setup::Internal012(folder, path));
}

int ARDENTIX_CDECL Internal010(void) {
  events::Session session;
  events::Emit<events::Kind::kCall>("Internal010", CodePage());
  return Returned("Internal010", setup::Internal010());
}

int ARDENTIX_STDCALL Internal007(const char* font_list_path, int substitutes_only) {
  events::Session session;
  // substitutes_only is logged as given before the font code reads it.
  events::Emit<events::Kind::kCallFontList>("Internal007", font_list_path, substitutes_only,
                                            CodePage());
  return Returned("Internal007", fonts::Internal007(font_list_path, substitutes_only));
}

}  // extern "C"
