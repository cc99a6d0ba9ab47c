// What install-office-support says around InstallOfficeSupport, in both programs: warnings of
// surprising effects before it runs and the reasons for its result after, from what each program
// reads of its system before the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ardentix::cli {

// What InstallOfficeSupport will find, read before it runs: on the model machine by ardentix,
// on the system by ardentix.exe.
struct OfficeScene {
  std::string source;  // the folder the files are taken from; empty when there is none
  bool source_given = false;
  bool source_exists = false;
  bool word_running = false;
  bool excel_running = false;
  bool word_installed = false;
  bool excel_installed = false;
  bool excel_key = false;  // Excel's "Microsoft Excel" key, where the OPEN values live
  std::optional<std::string> startup;  // Word's "Startup-Path", with its backslash
  bool startup_exists = false;
  bool startup_parent_exists = false;
  std::string older_template;  // the earlier template's path when it is there
  std::string older_addin;     // the OPEN name holding the earlier add-in
  std::string addin;           // the OPEN name holding this release's add-in
  bool template_installed = false;
  bool library_installed = false;
  std::string system_dir;
  std::vector<std::string> source_lacks;  // of FVN_OF7.DOT, .XLA, .DLL
};

// The names the installer looks for in a source folder, in the order it uses them.
std::vector<std::string> OfficeSourceFiles();

// Defined but surprising effects, said before the installer runs.
std::vector<std::string> OfficeWarnings(const OfficeScene& scene);

// Why InstallOfficeSupport returned what it did, one line each, from the scene before and, after
// the run, whether the earlier release's template and add-in value are still there.
std::vector<std::string> OfficeReasons(const OfficeScene& scene, bool older_template_left,
                                       bool older_addin_left);

}  // namespace ardentix::cli
