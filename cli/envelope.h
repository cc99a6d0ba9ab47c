// The one JSON form of every command's report: the same keys in every command, for one file or
// many. A command's handler fills the report of the run as it goes (what it called and what came
// back, why, what changed, what it warns of, lint's findings); with --json it is printed at the
// end as one object on one line, else the text report stands.
//
//   {"command": "plan doreg", "status": 0, "result": ..., "explanation": [...],
//    "changes": {...}, "messages": [...], "findings": [...]}
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ardentix::cli {

// JSON with its keys in the order they were written.
using Json = nlohmann::ordered_json;

struct Envelope {
  bool wanted = false;  // --json: the program prints the report when the handler is done
  std::string command;  // the command's name, with its subcommand: "plan doreg", "reg import"
  int status = 0;       // the exit status
  // The command's answer: {"calls": [{"export": "DoReg", "returned": 1}, ...]} for the exports
  // it ran, with what else it answers (a folder, lint's counts, the registry shown); null when
  // there is none.
  Json result;
  Json explanation = Json::array();  // why the result is what it is, line by line
  Json changes = Json::object();     // "registry", "files", "summary", ... by what the run did
  Json messages = Json::array();     // the warnings and notes of the text report
  Json findings = Json::array();     // lint's findings, each with its file
  Json events = Json::array();       // the engine's events of the export call in progress
};

// The report of this run, which the handlers fill.
Envelope& Report();

// Notes an export's call and what it returned, with the engine's events of the call where the
// engine runs in this process (CollectEngineEvents).
void NoteCall(std::string_view export_name, int returned);

// Registers the command as a sink of the engine's events (common/events.h): each export's records,
// from its call to its return, as the install log writes their lines, go with the call into the
// report's result. The engine's work between calls (lint's and the trace's replays) is left out.
void CollectEngineEvents();

// Prints the report as one line of JSON on stdout, with `status`.
void PrintReport(int status);

// JSON text of a value, one line; bytes that are no UTF-8 are replaced, never thrown on.
std::string JsonDump(const Json& json);

}  // namespace ardentix::cli
