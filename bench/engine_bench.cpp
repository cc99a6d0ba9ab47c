// The registry script engine over the model machine: DoReg and UndoReg on generated scripts, the
// profile reads they make, and one plain parse of the same file. Each reports entries per second.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "bench/bench_machine.h"
#include "bench/script_gen.h"
#include "common/install_log.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "winrules/profile.h"
#include "platform/platform.h"

namespace {

constexpr char kPath0[] = "C:\\Program Files\\Bench\\";
constexpr char kWindowsDir[] = "C:\\WINDOWS\\";  // "$1" on a machine booted with its defaults
constexpr char kKeyPrefix[] = "AB";  // short, so that 1,000 section names fit the 32 KB list

// The engine's own buffer sizes, so the reads below are the ones DoReg makes.
constexpr platform::DWORD kListSize = 32768;
constexpr platform::DWORD kEntryTextSize = 1024;

struct Script {
  std::string path;
  std::string bytes;
};

// The script of a shape, written to the machine once.
const Script& ScriptFor(int entries, int sections) {
  static std::map<std::pair<int, int>, Script> scripts;
  const auto found = scripts.find({entries, sections});
  if (found != scripts.end()) return found->second;
  Script script;
  script.path = "C:\\BENCH\\e" + std::to_string(entries) + "_s" + std::to_string(sections) + ".srg";
  script.bytes =
      bench::GenerateScript({entries, sections}, {kPath0, kWindowsDir}, kKeyPrefix).script;
  bench::PutFile(script.path, script.bytes);
  return scripts.emplace(std::make_pair(entries, sections), std::move(script)).first->second;
}

void CountEntries(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

const ArdentixScriptContext kContext{kPath0, nullptr};

// DoReg into the registry as booted.
void BM_DoReg(benchmark::State& state) {
  const Script& script = ScriptFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    emu::RestoreRegistry(bench::BootedRegistry());
    state.ResumeTiming();
    if (DoReg(script.path.c_str(), &kContext, 1) != 1) state.SkipWithError("DoReg returned 0");
  }
  CountEntries(state);
}

// DoReg with the install log on, ARDENTIX_LOG naming a file on the machine that is emptied before
// each run (not timed); against BM_DoReg of the same shape, the cost of logging.
void BM_DoRegLogged(benchmark::State& state) {
  const Script& script = ScriptFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string log = "C:\\BENCH\\setup-log.txt";
  platform::SetEnvironmentVariable(installlog::kVariable, log.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    emu::RestoreRegistry(bench::BootedRegistry());
    bench::PutFile(log, "");
    state.ResumeTiming();
    if (DoReg(script.path.c_str(), &kContext, 1) != 1) state.SkipWithError("DoReg returned 0");
  }
  platform::SetEnvironmentVariable(installlog::kVariable, nullptr);
  const std::size_t bytes = emu::ReadFile(log).value_or("").size();
  state.counters["log_bytes_per_entry"] =
      static_cast<double>(bytes) / static_cast<double>(state.range(0));
  CountEntries(state);
}

// UndoReg after a DoReg of the same script (the DoReg is not timed).
void BM_UndoReg(benchmark::State& state) {
  const Script& script = ScriptFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    emu::RestoreRegistry(bench::BootedRegistry());
    if (DoReg(script.path.c_str(), &kContext, 1) != 1) state.SkipWithError("DoReg returned 0");
    state.ResumeTiming();
    if (UndoReg(script.path.c_str(), &kContext, 1) != 1) state.SkipWithError("UndoReg returned 0");
  }
  CountEntries(state);
}

// The reads DoReg makes, alone: the section list, each section's entry list, each entry's text.
void BM_ProfileReads(benchmark::State& state) {
  const Script& script = ScriptFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::string sections(kListSize, '\0');
  std::string names(kListSize, '\0');
  char text[kEntryTextSize];
  for (auto _ : state) {
    platform::GetPrivateProfileString(nullptr, nullptr, "", sections.data(), kListSize,
                                      script.path.c_str());
    for (const char* section = sections.data(); *section != '\0';
         section += std::char_traits<char>::length(section) + 1) {
      platform::GetPrivateProfileString(section, nullptr, "", names.data(), kListSize,
                                        script.path.c_str());
      for (const char* name = names.data(); *name != '\0';
           name += std::char_traits<char>::length(name) + 1) {
        platform::GetPrivateProfileString(section, name, "", text, sizeof text,
                                          script.path.c_str());
        benchmark::DoNotOptimize(text);
      }
    }
  }
  CountEntries(state);
}

// One parse of the script's bytes, as the profile reader makes it on a file's first read.
void BM_Parse(benchmark::State& state) {
  const Script& script = ScriptFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    winrules::profile::Document document = winrules::profile::Parse(script.bytes);
    benchmark::DoNotOptimize(document);
  }
  CountEntries(state);
}

// Entries and sections. One section's entry names must fit the engine's 32 KB list, so a single
// section stops at 5,000 entries (about 30 KB of names), the most values one key gets here.
void Shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "sections"});
  for (const auto& [entries, sections] :
       {std::pair{100, 1}, {100, 100}, {1000, 1}, {1000, 100}, {1000, 1000}, {5000, 1},
        {10000, 100}, {10000, 1000}, {50000, 100}, {50000, 1000}}) {
    b->Args({entries, sections});
  }
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DoReg)->Apply(Shapes);
BENCHMARK(BM_DoRegLogged)
    ->ArgNames({"entries", "sections"})
    ->Args({10000, 100})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMicrosecond);
// Each timed UndoReg needs an untimed DoReg first: a short minimum time keeps the run short.
BENCHMARK(BM_UndoReg)->Apply(Shapes)->MinTime(0.05);
BENCHMARK(BM_ProfileReads)->Apply(Shapes);
BENCHMARK(BM_Parse)->Apply(Shapes);

}  // namespace

BENCHMARK_MAIN();
