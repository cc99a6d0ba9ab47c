// The model machine's fault registry: every emulated operation asks here whether this call fails.
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"

namespace emu {
namespace internal {
namespace {

// Every function here reads and writes this one registry in the machine state.
FaultRegistry& Faults() { return Machine().faults; }

// The error of a fault planted under `name` that fires at its `call`-th call.
std::optional<platform::LONG> Fires(const FaultRegistry& registry, std::string_view name,
                                    int call) {
  const auto found = registry.faults.find(name);
  if (found == registry.faults.end()) return std::nullopt;
  for (const Fault& fault : found->second) {
    // A fault fires on exactly its nth call or, when persistent, on that call and every later one;
    // the first matching fault in the list wins. Example: nth 3 persistent fails calls 3, 4, 5 and
    // on.
    if (call == fault.nth || (fault.persistent && call > fault.nth)) return fault.error;
  }
  return std::nullopt;
}

}  // namespace

// Counts the call both overall and per operation, then tries faults planted under this name by its
// own count, and only then faults planted under the empty name by the overall count.
std::optional<platform::LONG> Check(std::string_view operation) {
  FaultRegistry& registry = Faults();
  ++registry.total_calls;
  if (registry.recording) registry.recorded.emplace_back(operation);
  auto counter = registry.calls.find(operation);
  if (counter == registry.calls.end()) counter = registry.calls.emplace(operation, 0).first;
  const int call = ++counter->second;
  if (const std::optional<platform::LONG> error = Fires(registry, operation, call)) return error;
  return Fires(registry, {}, registry.total_calls);
}

// Advances only this operation's own count: total_calls, the recording and empty-name faults are
// left out.
std::optional<platform::LONG> CheckQuiet(std::string_view operation) {
  FaultRegistry& registry = Faults();
  auto counter = registry.calls.find(operation);
  if (counter == registry.calls.end()) counter = registry.calls.emplace(operation, 0).first;
  return Fires(registry, operation, ++counter->second);
}

}  // namespace internal

void FailCall(std::string_view operation, int nth, platform::LONG error, bool persistent) {
  internal::FaultRegistry& registry = internal::Faults();
  const auto counter = registry.calls.find(operation);
  // nth counts from calls already made: after two DeleteFile checks, nth 1 plants at 3, so the
  // next call fails.
  const int done = operation.empty()                  ? registry.total_calls
                   : counter == registry.calls.end() ? 0
                                                      : counter->second;
  registry.faults[std::string(operation)].push_back({done + nth, error, persistent});
}

// Resets counts, faults and recording together.
void ClearFaults() { internal::Faults() = internal::FaultRegistry(); }

void RecordCalls() { internal::Faults().recording = true; }

std::vector<std::string> RecordedCalls() { return internal::Faults().recorded; }

int CallCount(std::string_view operation) {
  const internal::FaultRegistry& registry = internal::Faults();
  if (operation.empty()) return registry.total_calls;
  const auto found = registry.calls.find(operation);
  return found == registry.calls.end() ? 0 : found->second;
}

}  // namespace emu
