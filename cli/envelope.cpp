#include "cli/envelope.h"

#include <iostream>

namespace ardentix::cli {

Envelope& Report() {
  static Envelope report;
  return report;
}

void NoteCall(std::string_view export_name, int returned) {
  Json& result = Report().result;
  if (!result.is_object()) result = Json::object();
  result["calls"].push_back(Json{{"export", export_name}, {"returned", returned}});
}

std::string JsonDump(const Json& json) {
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
