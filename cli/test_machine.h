// The machine ardentix test plays a scenario on, and how the scenarios of one run are played:
// the one place where the two programs differ for it (the model machine: test_machine_model.cpp;
// this system: test_machine_win32.cpp).
// - Model: each scenario on a fresh temporary machine of its own, in a child process, as many at
//   once as there are processors; the whole registry and drive are compared, and the machine
//   records the boxes shown and the fonts loaded.
// - This system: the scenarios one after another on the system itself (a Wine prefix, a
//   throwaway Windows); only the keys, files and folders the scenario names are compared, and
//   what a scenario changed there is put back as it was when it ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/test_outcome.h"
#include "cli/report.h"
#include "cli/scenario.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

// A message box a step showed, with the button it was answered with.
struct BoxSeen {
  std::string caption;  // bytes, as the library passed them
  std::string text;
  int answer = 0;
};

class TestMachine {
 public:
  TestMachine();
  ~TestMachine();  // the model's machine is removed; this system gets back what was changed
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Makes the scenario's starting machine as `machine new` would (from, import, office,
  // running); the files and INI entries are written by the caller. false with *error.
  bool Start(const Scenario& scenario, std::string* error);
  // Its Windows, system and temporary folders, for the paths that name them.
  MachineFolders Folders() const;
  // Puts a file there, with the folders above it; false when it cannot.
  bool PutFile(const std::string& path, const std::string& bytes);
  // The registry and the files as the scenario's expectations compare them.
  std::vector<winrules::regfile::Key> Registry() const;
  FileTree Files() const;
  // A program running: a window of the class, open until the scenario ends or a box's answer
  // closes it.
  void OpenWindow(const std::string& class_name);
  // The step's message boxes are answered with `answers` (retry, cancel, close:CLASS before the
  // answer it comes with); a box past them is answered Cancel. false when they cannot be used.
  bool Answer(const std::vector<std::string>& answers);
  // The boxes shown since Answer.
  std::vector<BoxSeen> BoxesShown();
  // The paths of the fonts loaded so far; nullopt where the system keeps no record of them.
  std::optional<std::vector<std::string>> FontsLoaded() const;
  // Whether a golden file, which records the model machine's registry, can describe this one:
  // false where the system names its folders and short names otherwise (C:\windows\Fonts,
  // C:\PROG~FBU against C:\WINDOWS\FONTS, C:\PROGRA~1).
  bool NamesAsModel() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Plays each scenario with `play`, which fills its outcome: on the model, each in a child
// process that hands the outcome back; on this system, one after another in this process.
struct Play {
  const Scenario* scenario;
  Outcome* outcome;
};
void PlayScenarios(const std::vector<Play>& plays, const std::function<void(const Play&)>& play);

// The bytes of a font file the machine can load, for a scenario's `font = true`.
std::string LoadableFontBytes();
// Whether `folder` is a saved model machine a scenario can start from; why not in *reason.
bool IsSavedMachine(const std::string& folder, std::string* reason);
// A file's SHA-256, in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace ardentix::cli
