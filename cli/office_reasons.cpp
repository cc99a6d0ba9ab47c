// What install-office-support says around InstallOfficeSupport, in both programs.
#include "cli/office_reasons.h"

#include <string>

#include "office/office.h"

namespace ardentix::cli {

namespace {

// Prefix for the per-user key paths named in the messages.
const std::string kUser = "HKEY_CURRENT_USER\\";

// Exact, case-sensitive comparison against the names recorded as missing from the source folder.
bool Lacks(const OfficeScene& scene, const char* name) {
  for (const std::string& lacked : scene.source_lacks) {
    if (lacked == name) return true;
  }
  return false;
}

// Whether the installer reaches its per-application steps at all.
bool ReachesApplications(const OfficeScene& scene) {
  // Either application running keeps the installer away from its per-application steps, so
  // OfficeWarnings says nothing of them then.
  return !scene.word_running && !scene.excel_running;
}

// A folder not given by the caller is named with a note of where it came from.
std::string SourceName(const OfficeScene& scene) {
  return scene.source_given ? scene.source
                            : scene.source + " (the host executable's folder)";
}

std::string LacksText(const OfficeScene& scene, const char* name) {
  // When the folder itself is missing, the message names the folder instead of the file.
  if (!scene.source_exists) return "there is no folder " + SourceName(scene);
  return SourceName(scene) + " has no " + name;
}

// Why one application's installation did or did not succeed.
std::string WordReason(const OfficeScene& scene) {
  const std::string word = "Word 7.0: ";
  if (!scene.startup) {
    return word + "its key " + kUser + office::kWordOptionsKey + " has no readable " +
           office::kStartupPathValue + " value, so the template has nowhere to go";
  }
  if (!scene.startup_exists && !scene.startup_parent_exists) {
    return word + "its startup folder " + *scene.startup +
           " is missing and cannot be made (its parent folder is missing too)";
  }
  if (scene.source.empty()) {
    return word + "there is no source folder (the host executable's name has no folder)";
  }
  if (Lacks(scene, office::kTemplateName)) {
    return word + "the template was not copied: " + LacksText(scene, office::kTemplateName);
  }
  // The template went in before the library was found missing, so this is a partial result.
  if (Lacks(scene, office::kLibraryName)) {
    return word + "the template was copied to " + *scene.startup +
           ", but the support library was not: " + LacksText(scene, office::kLibraryName);
  }
  // The note is added when both the template and the library were already in place before the run.
  return word + "the template copied from " + SourceName(scene) + " to " + *scene.startup +
         ", the support library to " + scene.system_dir +
         (scene.template_installed && scene.library_installed
              ? " (it was installed: removed first, then installed afresh)"
              : "");
}

// Same scheme as WordReason: missing Excel key, no source folder, a source too long for the value
// text, then a missing library.
std::string ExcelReason(const OfficeScene& scene) {
  const std::string excel = "Excel 7.0: ";
  if (!scene.excel_key) {
    return excel + "the key " + kUser + office::kExcelKey +
           " is missing, so the add-in cannot be registered";
  }
  if (scene.source.empty()) {
    return excel + "there is no source folder (the host executable's name has no folder)";
  }
  // The quoted value text: the folder, a backslash, the add-in's name, two quotes and the NUL.
  constexpr std::size_t kLongestSource = office::kAddInTextSize - sizeof office::kAddInName - 3;
  // A source over this length stops the registration entirely, unlike a missing library below,
  // which leaves the add-in registered.
  if (scene.source.size() > kLongestSource) {
    return excel + "the source folder has " + std::to_string(scene.source.size()) +
           " characters, more than the " + std::to_string(kLongestSource) +
           " the add-in's value can name, so it was not registered";
  }
  if (Lacks(scene, office::kLibraryName)) {
    return excel + "the add-in was registered, but the support library was not copied: " +
           LacksText(scene, office::kLibraryName);
  }
  return excel + "the add-in registered from " + SourceName(scene) +
         ", the support library copied to " + scene.system_dir +
         (!scene.addin.empty() && scene.library_installed
              ? " (it was installed: removed first, then installed afresh)"
              : "");
}

}  // namespace

// Template, add-in, then library, the order the installer uses them.
std::vector<std::string> OfficeSourceFiles() {
  return {office::kTemplateName, office::kAddInName, office::kLibraryName};
}

std::vector<std::string> OfficeWarnings(const OfficeScene& scene) {
  std::vector<std::string> warnings;
  // The one effect that happens with Excel running: the earlier template is deleted before the
  // Excel check stops the run; Word running stops even that.
  if (scene.excel_running && !scene.word_running && !scene.older_template.empty()) {
    warnings.push_back("Excel is running, so nothing will be installed, yet the earlier template " +
                       scene.older_template + " is deleted first");
  }
  if (!ReachesApplications(scene)) return warnings;
  if (scene.excel_installed) {
    // An OPEN value already names the add-in, but without the library in the system folder the
    // installer registers it again under another name.
    if (!scene.addin.empty() && !scene.library_installed) {
      warnings.push_back(
          scene.addin + " already names the add-in, but " + office::kLibraryName +
          " is not in " + scene.system_dir +
          ", so the add-in counts as not installed and is registered a second time");
    }
    // The value is written without checking the source folder for the add-in file.
    if (scene.excel_key && !scene.source.empty() && Lacks(scene, office::kAddInName)) {
      warnings.push_back("the add-in is registered from a folder that lacks it (" +
                         LacksText(scene, office::kAddInName) + "): Excel will not find it");
    }
  }
  // Only when Word is installed, its startup path is known, both files count as installed, and the
  // template cannot be copied: the old template is removed and nothing replaces it.
  if (scene.word_installed && scene.startup && scene.template_installed &&
      scene.library_installed && (scene.source.empty() || Lacks(scene, office::kTemplateName))) {
    warnings.push_back("the installed template " + *scene.startup + office::kTemplateName +
                       " is removed before a copy that will fail (" +
                       (scene.source.empty() ? std::string("there is no source folder")
                                             : LacksText(scene, office::kTemplateName)) +
                       "): Word is left without it");
  }
  return warnings;
}

// Follows the installer's order: Word running stops everything, then the earlier template, Excel
// running, the earlier add-in value, the check that either application is installed, and last one
// line for Excel and one for Word.
std::vector<std::string> OfficeReasons(const OfficeScene& scene, bool older_template_left,
                                       bool older_addin_left) {
  if (scene.word_running) {
    return {"Word is running (a window of class OpusApp is open): nothing is changed while it "
            "runs"};
  }
  std::vector<std::string> reasons;
  if (!scene.older_template.empty()) {
    // A template that could not be deleted ends the run here, so no later reason is given.
    if (older_template_left) {
      reasons.push_back("the earlier template " + scene.older_template + " could not be deleted");
      return reasons;
    }
    reasons.push_back("the earlier template " + scene.older_template + " was deleted");
  }
  if (scene.excel_running) {
    reasons.push_back("Excel is running (a window of class XLMAIN is open): nothing is installed "
                      "while it runs");
    return reasons;
  }
  if (!scene.older_addin.empty()) {
    if (older_addin_left) {
      reasons.push_back("the earlier add-in value " + scene.older_addin + " could not be deleted");
      return reasons;
    }
    reasons.push_back("the earlier add-in value " + scene.older_addin + " (" +
                      office::kOlderAddInMarker + ") was deleted");
  }
  if (!scene.excel_installed && !scene.word_installed) {
    reasons.push_back("neither Excel 7.0 (no key " + kUser + office::kExcelInstalledKey +
                      ") nor Word 7.0 (no key " + kUser + office::kWordOptionsKey +
                      ") is installed for this user: there is nothing to install");
    return reasons;
  }
  // Once either application is installed, both lines are always given, Excel's first.
  reasons.push_back(scene.excel_installed ? ExcelReason(scene)
                                          : "Excel 7.0 is not installed for this user (no key " +
                                                kUser + office::kExcelInstalledKey + "): skipped");
  reasons.push_back(scene.word_installed ? WordReason(scene)
                                         : "Word 7.0 is not installed for this user (no key " +
                                               kUser + office::kWordOptionsKey + "): skipped");
  return reasons;
}

}  // namespace ardentix::cli
