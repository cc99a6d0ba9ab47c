// The engine's events: sessions, the registered sink, and each record handed to the sinks.
#include "common/events.h"

#include <cstdarg>

#include "common/install_log.h"

namespace events {
namespace {

// One caller thread at a time, as for every export.
Sink g_sink = nullptr;
void* g_sink_context = nullptr;
// Nesting count of live Sessions: only the outermost one, taking it from 0 to 1, resets the noted
// flags and opens the log; only its end, back to 0, closes it.
int g_session_depth = 0;
bool g_noted_path0 = false;
bool g_noted_path4 = false;

}  // namespace

const char* ShapeOf(Kind kind) { return kShapes[static_cast<int>(kind)]; }

void SetSink(Sink sink, void* context) {
  g_sink = sink;
  g_sink_context = context;
}

bool On() { return g_sink != nullptr || installlog::IsOpen(); }

Session::Session() {
  // The post-increment tests the old depth, so an inner Session returns here with the count
  // raised, and its destructor lowers it again.
  if (g_session_depth++ != 0) return;
  g_noted_path0 = false;
  g_noted_path4 = false;
  installlog::Open();
}

Session::~Session() {
  if (--g_session_depth == 0) installlog::Close();
}

void NoteContext(char macro, const char* text) {
  if (!On()) return;
  // Any macro other than '0' shares the $4 flag.
  bool& noted = macro == '0' ? g_noted_path0 : g_noted_path4;
  if (noted) return;
  noted = true;
  // "$0" or "$4" as a NUL-ended text, the kContext record's %w field.
  const char name[] = {'$', macro, '\0'};
  Emit<Kind::kContext>(name, text);
}

void EmitFields(int kind, ...) {
  if (!On()) return;
  Record record;
  record.kind = static_cast<Kind>(kind);
  record.count = 0;
  std::va_list fields;
  va_start(fields, kind);
  // Each '%' in the kind's shape takes the next variadic argument, read as a text or a long by the
  // letter after it, so the arguments must follow the shape's directives, which Emit checks.
  for (const char* c = ShapeOf(record.kind); *c != '\0'; ++c) {
    if (*c != '%') continue;
    Field& field = record.fields[record.count++];
    if (IsTextDirective(*++c)) {
      field.text = va_arg(fields, const char*);
    } else {
      field.number = va_arg(fields, long);
    }
  }
  va_end(fields);
  // The log gets the record first, then the host's sink.
  installlog::Write(record);
  if (g_sink != nullptr) g_sink(record, g_sink_context);
}

}  // namespace events
