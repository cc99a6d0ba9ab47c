// The page's module: the command's dispatch (RunArguments) over a model machine kept in the
// page's memory. The page calls ardentix_run with the command's arguments, as a JSON array of
// strings, and reads what the command printed: the JSON report on stdout (--json), its reasons
// on stderr. Each run starts from the state a new process would have.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"

extern "C" {

// Runs one command; returns its exit status. Arguments that are not a JSON array of strings are a
// usage error (status 2), said on stderr.
EMSCRIPTEN_KEEPALIVE int ardentix_run(const char* args_json) {
  std::vector<std::string> args;
  const nlohmann::json parsed = nlohmann::json::parse(args_json, nullptr, false);
  bool valid = parsed.is_array();
  for (const nlohmann::json& arg : parsed) {
    if (!valid) break;
    valid = arg.is_string();
    if (valid) args.push_back(arg.get<std::string>());
  }
  int status = ardentix::cli::kExitUsage;
  if (!valid) {
    std::fprintf(stderr, "ardentix: the arguments are not a JSON array of strings\n");
  } else {
    // The report and the code page of a run are its own, as in a new process.
    ardentix::cli::Report() = ardentix::cli::Envelope{};
    ardentix::cli::SetDisplayCodePage(1252);
    status = ardentix::cli::RunArguments(args);
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

}  // extern "C"
