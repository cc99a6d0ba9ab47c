// ardentix test over the model machine: each scenario on a fresh temporary machine in a child
// process of its own (the model machine is one per process).
#include "cli/test_machine.h"

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "cli/commands.h"
#include "cli/commands/reg.h"
#include "cli/envelope.h"
#include "cli/status.h"
#include "cli/system.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"

namespace ardentix::cli {

// One scenario's machine state: `boxes_before` is how many boxes the machine had shown when Answer
// was called, so BoxesShown can return only the step's own, and `run` keeps the prepared setup run
// alive until BoxesShown drops it.
struct TestMachine::State {
  emu::TemporaryMachine machine{"test"};
  std::size_t boxes_before = 0;
  std::unique_ptr<SetupRun> run;  // answers the boxes of the step under way
};

TestMachine::TestMachine() : state_(std::make_unique<State>()) {}
TestMachine::~TestMachine() = default;

// With `from`, the saved machine is copied and opened as it is, and only the imported keys and
// running windows are added to it. Otherwise the machine is made by running `machine new` in this
// process with the scenario's options.
bool TestMachine::Start(const Scenario& scenario, std::string* error) {
  emu::TemporaryMachine& machine = state_->machine;
  if (!machine.ok()) {
    *error = "cannot make a temporary machine: " + machine.error();
    return false;
  }
  const ScenarioMachine& start = scenario.machine;
  std::string reason;
  if (!start.from.empty()) {
    if (!machine.CopyFrom(start.from, &reason) || !emu::Open(machine.folder(), &reason)) {
      *error = "cannot open the machine in " + start.from + ": " + reason;
      return false;
    }
    MergeKeys(start.imported);
    for (const std::string& window : start.running) emu::OpenWindow(window);
    return true;
  }
  std::vector<std::string> args = {"--machine", machine.folder(), "machine",
                                   "new",       "--force",        "--code-page",
                                   std::to_string(start.code_page)};
  if (!start.import_file.empty()) args.insert(args.end(), {"--from", start.import_file});
  if (!start.office.empty()) args.insert(args.end(), {"--office", start.office});
  for (const std::string& window : start.running) args.insert(args.end(), {"--window", window});
  // The command's output is captured, so a failing `machine new` puts its text into *error instead
  // of the run's output.
  CapturedOutput quiet(true);
  const int status = RunArguments(args);
  quiet.Stop();
  if (status != kExitSuccess || !emu::Open(machine.folder(), &reason)) {
    *error = "cannot make the starting machine: " + quiet.text() + reason;
    return false;
  }
  return true;
}

MachineFolders TestMachine::Folders() const {
  const emu::Config& config = emu::CurrentConfig();
  return {config.windows_dir, config.system_dir, config.temp_dir, ShellFontsFolder()};
}

// A backslash at index 2 or before means the file sits in a drive's root, with no folder to make.
// For example, "C:\a.txt" writes directly, while "C:\x\y\f" first makes "C:\x\y".
bool TestMachine::PutFile(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.find_last_of('\\');
  return (slash == std::string::npos || slash <= 2 || emu::CreateFolders(path.substr(0, slash))) &&
         emu::WriteFile(path, bytes);
}

std::vector<winrules::regfile::Key> TestMachine::Registry() const {
  return emu::RegistrySnapshot();
}

FileTree TestMachine::Files() const { return emu::FileSnapshot(); }

void TestMachine::OpenWindow(const std::string& class_name) { emu::OpenWindow(class_name); }

// The answers are joined with commas, as --answer takes them: {"retry", "close:W", "cancel"}
// becomes "retry,close:W,cancel".
bool TestMachine::Answer(const std::vector<std::string>& answers) {
  state_->boxes_before = emu::MessageBoxesShown().size();
  std::string joined;
  for (const std::string& answer : answers) joined += (joined.empty() ? "" : ",") + answer;
  // The setup run's own reading of --answer (cli/commands/setup.cpp): a box past the answers is
  // not shown, which the library takes as Cancel.
  ParsedArguments parsed;
  // The option is present even with no answers, so Prepare reads an empty list, and every box is
  // then answered Cancel.
  parsed.options["--answer"] = {};
  if (!joined.empty()) parsed.options["--answer"].push_back(joined);
  CapturedOutput quiet(true);
  state_->run = std::make_unique<SetupRun>();
  int status = 0;
  return state_->run->Prepare(parsed, &status);
}

// Dropping the run first ends the step's answering before the boxes are counted. With 3 boxes
// before Answer and 5 now, indices 3 and 4 are returned.
std::vector<BoxSeen> TestMachine::BoxesShown() {
  state_->run.reset();
  const std::vector<emu::MessageBoxShown> all = emu::MessageBoxesShown();
  std::vector<BoxSeen> shown;
  for (std::size_t i = state_->boxes_before; i < all.size(); ++i) {
    shown.push_back({all[i].caption, all[i].text, all[i].answer});
  }
  return shown;
}

// The golden files record this machine, so its names always match them.
bool TestMachine::NamesAsModel() const { return true; }

std::optional<std::vector<std::string>> TestMachine::FontsLoaded() const {
  std::vector<std::string> paths;
  for (const emu::LoadedFont& font : emu::LoadedFonts()) paths.push_back(font.path);
  return paths;
}

namespace {

// One scenario's child process and the pipe it hands its outcome back through.
struct Child {
  // A pid of -1 marks a scenario whose process could not start; its outcome already holds the
  // error.
  pid_t pid = -1;
  int output = -1;
  Outcome* outcome = nullptr;
};

// Both C++ and C streams are flushed before fork, so text buffered in the parent is not written a
// second time by the child.
Child Start(const Play& play, const std::function<void(const Play&)>& run) {
  std::cout.flush();
  std::fflush(nullptr);
  Outcome* outcome = play.outcome;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    outcome->error = std::string("cannot start the scenario: ") + std::strerror(errno);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    outcome->error = std::string("cannot start the scenario: ") + std::strerror(errno);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return {};
  }
  if (pid == 0) {
    ::close(pipe_ends[0]);
    {
      CapturedOutput quiet(true);
      run(play);
    }
    // The child hands back only the outcome, serialised as JSON. It leaves with _exit, so it runs
    // no exit handlers and flushes no parent-inherited buffers.
    const std::string text = JsonDump(OutcomeJson(*outcome));
    std::size_t done = 0;
    // The loop resumes partial writes and retries on EINTR. Any other failure exits with status 1,
    // which Finish reports as a run without its outcome.
    while (done < text.size()) {
      const ssize_t count = ::write(pipe_ends[1], text.data() + done, text.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) ::_exit(1);
      done += static_cast<std::size_t>(count);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  return {pid, pipe_ends[0], outcome};
}

// Reads what the child handed back and waits for it to end.
void Finish(const Child& child) {
  if (child.pid < 0) return;
  std::string text;
  char buffer[65536];
  // The pipe is read to its end before waitpid, so a child whose outcome is bigger than the pipe's
  // buffer is not left blocked on its write while the parent waits for it.
  for (;;) {
    const ssize_t count = ::read(child.output, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(child.output);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Parsing does not throw. Text that is not valid JSON parses to a discarded value, which fails
  // is_object and is reported like a failed exit.
  const Json json = Json::parse(text, nullptr, false);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && json.is_object()) {
    *child.outcome = OutcomeFromJson(json);
    return;
  }
  child.outcome->error = child.outcome->file + ": the scenario's run ended without its outcome (" +
                         (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                              : "status " + std::to_string(WEXITSTATUS(status))) +
                         ")";
}

}  // namespace

void PlayScenarios(const std::vector<Play>& plays, const std::function<void(const Play&)>& play) {
  // As many at a time as the machine has processors; the report keeps the files' order.
  const std::size_t jobs = std::max(1U, std::thread::hardware_concurrency());
  std::vector<Child> running;
  // New children are started while there is room. Otherwise the oldest is finished first, so
  // outcomes are collected in start order. With 8 plays and 4 jobs, plays 0 to 3 start, then 0 is
  // finished, 4 starts, 1 is finished, and so on.
  for (std::size_t next = 0; next < plays.size() || !running.empty();) {
    if (next < plays.size() && running.size() < jobs) {
      running.push_back(Start(plays[next++], play));
      continue;
    }
    Finish(running.front());
    running.erase(running.begin());
  }
}

std::string LoadableFontBytes() { return emu::TrueTypeFontBytes(); }

bool IsSavedMachine(const std::string& folder, std::string* reason) {
  // Whatever InspectFolder put in *reason is replaced by the hint to make a machine.
  if (emu::InspectFolder(folder, reason) == emu::FolderKind::kMachine) return true;
  *reason = folder + " holds no saved machine (make one with ardentix machine new)";
  return false;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // SHA-256 gives 32 bytes, each written as two lower-case hex digits, for 64 characters.
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace ardentix::cli
