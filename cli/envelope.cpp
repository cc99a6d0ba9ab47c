/*
 * Keeps the run's one Envelope and prints it as a single line of JSON. CollectEngineEvents
 * installs CollectRecord as the engine's sink, and CollectRecord appends formatted event lines to
 * Report().events. NoteCall then moves the lines gathered since the last call into that call's
 * entry under result["calls"] and clears the list.
 */
#include "cli/envelope.h"

#include <iostream>

#include "cli/report.h"
#include "common/events.h"
#include "common/install_log.h"
#include "winrules/codepage.h"

namespace ardentix::cli {

Envelope& Report() {
  static Envelope report;
  return report;
}

void NoteCall(std::string_view export_name, int returned) {
  Envelope& report = Report();
  // A null result, or any other value that is not an object, is replaced by an object, so that
  // "calls" can be appended to it.
  if (!report.result.is_object()) report.result = Json::object();
  Json call = {{"export", export_name}, {"returned", returned}};
  if (!report.events.empty()) call["events"] = std::move(report.events);
  report.events = Json::array();
  report.result["calls"].push_back(std::move(call));
}

namespace {

void CollectRecord(const events::Record& record, void* depth_pointer) {
  int& depth = *static_cast<int*>(depth_pointer);
  // Event kinds up to kCallFontList open a call and kReturn closes one, so depth counts the calls
  // in progress; records at depth 0 fall between calls and are dropped. For example, a call record
  // raises depth to 1, and its return is still recorded before depth falls back to 0.
  const bool call = record.kind <= events::Kind::kCallFontList;
  if (call) ++depth;
  if (depth == 0) return;
  char line[installlog::kLineSize];
  installlog::Format(record, line, sizeof line);
  // The line's texts are the system code page's bytes, a message box's text the library's own.
  const int code_page = record.kind == events::Kind::kSetupBox
                            ? winrules::codepage::kMessageCodePage
                            : DisplayCodePage();
  Report().events.push_back(winrules::codepage::ToUtf8(line, code_page));
  if (record.kind == events::Kind::kReturn) --depth;
}

}  // namespace

void CollectEngineEvents() {
  static int depth = 0;
  events::SetSink(CollectRecord, &depth);
}

std::string JsonDump(const Json& json) {
  // An indent of -1 gives a single line; the replace handler puts a replacement character for
  // bytes that are not UTF-8, instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void PrintReport(int status) {
  Envelope& report = Report();
  report.status = status;
  const Json json = {{"command", report.command},         {"status", report.status},
                     {"result", report.result},           {"explanation", report.explanation},
                     {"changes", report.changes},         {"messages", report.messages},
                     {"findings", report.findings}};
  std::cout << JsonDump(json) << "\n";
}

}  // namespace ardentix::cli
