// Checks of key names: the root key the engine finds at a name's start, the key path after it,
// and the trees UNINSTALL deletes.
#include <algorithm>

#include "cli/lint/checks.h"
#include "winrules/ascii.h"

namespace ardentix::lint {

namespace {

using winrules::EqualsIgnoringCase;
using winrules::RootKey;

// Case-insensitive edit distance, keeping one row of the table. diagonal holds the previous row's
// value at j-1 before row[j] is overwritten. "hkey_local_machin" against "HKEY_LOCAL_MACHINE"
// gives 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change =
          diagonal + (winrules::AsciiLower(a[i - 1]) == winrules::AsciiLower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The root key a misspelt or abbreviated first key name stands for, if any.
const RootKey* MeantRoot(std::string_view first) {
  const RootKey* meant = nullptr;
  // Only roots at most three edits away count. The strict comparison keeps the earlier root in
  // kRootKeys when two are equally near.
  std::size_t best = 4;  // a misspelling is at most three edits away
  for (const RootKey& root : winrules::kRootKeys) {
    // A short name that matches exactly, ignoring case, wins at once, before any distance is
    // weighed.
    if (!root.short_name.empty() && EqualsIgnoringCase(first, root.short_name)) return &root;
    const std::size_t distance = EditDistance(first, root.name);
    if (distance < best) {
      best = distance;
      meant = &root;
    }
  }
  return meant;
}

std::string What(const Lint& lint, const KeyName& key) {
  return (key.uninstall ? "the key name " : "the section ") + lint.Shown(key.name);
}

const char* Failure(const KeyName& key) {
  return key.uninstall ? kUndoRegFails : kDoRegSectionFails;
}

// The name must have a known root. The name goes on when the root is followed by something other
// than a backslash. "HKEY_CURRENT_USERX" goes on, while "HKEY_CURRENT_USER" and
// "HKEY_CURRENT_USER\Software" do not.
bool GoesOn(const KeyName& key) {
  const std::size_t root = key.root->name.size();
  return key.name.size() > root && key.name[root] != '\\';
}

// ---------------------------------------------------------------------------------------------
// Shared keys that no script should delete as a tree. Each pattern is a key path below a root;
// "<any>" stands for any one key name. Paths below HKEY_USERS\<user>, Software\Classes and
// Software\Wow6432Node are first brought back to the forms below.

const char* const kSharedMachineKeys[] = {
    "<any>", "SYSTEM\\<any>", "SYSTEM\\<any>\\<any>",
};
// These patterns apply below HKEY_CURRENT_USER, and below HKEY_USERS once the user's name has been
// removed.
const char* const kSharedUserKeys[] = {
    "<any>", "Control Panel\\<any>", "AppEvents\\<any>", "Keyboard Layout\\<any>",
};
// Below Software, in both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
const char* const kSharedSoftwareKeys[] = {
    "Microsoft",
    "Microsoft\\<any>",
    "Microsoft\\<any>\\<any>",
    "Microsoft\\Windows\\CurrentVersion\\<any>",
    "Microsoft\\Windows NT\\CurrentVersion\\<any>",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\<any>",
    "Microsoft\\Office\\<any>\\<any>",
    "Microsoft\\Word\\<any>\\<any>",
    "Microsoft\\Excel\\<any>\\<any>",
    "Policies",
    "Policies\\<any>",
    "Clients",
    "Clients\\<any>",
    "ODBC",
    "ODBC\\<any>",
    "Wow6432Node",
    "Classes",
};
// Here only "<any>" is a wildcard, so "*" matches just a key literally named "*".
const char* const kSharedClassKeys[] = {
    "CLSID", "Interface", "TypeLib", "AppID", "*", "Directory", "Directory\\<any>", "Folder",
    "Drive", "AllFilesystemObjects", "Unknown", "Applications", "SystemFileAssociations", "MIME",
    "MIME\\<any>", "exefile", "txtfile", "lnkfile", "batfile", "comfile", "dllfile", "inifile",
    "htmlfile", ".txt", ".doc", ".dot", ".xls", ".xla", ".xlt", ".rtf", ".htm", ".html", ".exe",
    ".dll", ".com", ".bat", ".ini", ".lnk", ".zip", ".ttf", ".fon", ".fot",
};

// A pattern matches only when it has exactly as many parts as the path has from `from` on.
// "Microsoft\<any>" matches Software\Microsoft\X but not Software\Microsoft\X\Y.
template <std::size_t N>
bool MatchesAny(const std::vector<std::string>& parts, std::size_t from,
                const char* const (&patterns)[N]) {
  for (const char* pattern : patterns) {
    const std::vector<std::string> wanted = SplitKey(pattern);
    if (wanted.size() != parts.size() - from) continue;
    bool all = true;
    for (std::size_t i = 0; i < wanted.size() && all; ++i) {
      all = wanted[i] == "<any>" || EqualsIgnoringCase(wanted[i], parts[from + i]);
    }
    if (all) return true;
  }
  return false;
}

// Whether deleting the tree of `parts` below the root `root` takes other programs' keys with it.
bool IsSharedKey(const RootKey& root, std::vector<std::string> parts) {
  // An empty path is the root itself, which always counts as shared.
  if (parts.empty()) return true;
  const std::string_view root_name = root.name;
  bool user = root_name == "HKEY_CURRENT_USER";
  bool classes = root_name == "HKEY_CLASSES_ROOT";
  if (root_name == "HKEY_USERS") {
    if (parts.size() == 1) return true;  // one user's whole hive
    // The user's name is dropped so the rest is checked like a HKEY_CURRENT_USER path. Two or more
    // parts remain, so parts[0] below exists.
    parts.erase(parts.begin());
    user = true;
  }
  if (root_name == "HKEY_CURRENT_CONFIG" || root_name == "HKEY_DYN_DATA" ||
      root_name == "HKEY_PERFORMANCE_DATA") {
    // Below these roots, only a key directly under the root counts as shared.
    return parts.size() == 1;
  }
  const bool machine = root_name == "HKEY_LOCAL_MACHINE";
  if ((machine || user) && EqualsIgnoringCase(parts[0], "Software")) {
    // Wow6432Node is taken out only when a key follows it.
    // HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft is then checked as Software\Microsoft.
    // Wow6432Node alone matches its own pattern.
    if (parts.size() > 2 && EqualsIgnoringCase(parts[1], "Wow6432Node")) {
      parts.erase(parts.begin() + 1);
    }
    // Software\Classes\.txt becomes [".txt"] and is checked against the class table.
    // Software\Classes alone has too few parts, so it falls to the software table and matches
    // "Classes".
    if (parts.size() > 2 && EqualsIgnoringCase(parts[1], "Classes")) {
      parts.erase(parts.begin(), parts.begin() + 2);
      classes = true;
    } else if (parts.size() == 1 || MatchesAny(parts, 1, kSharedSoftwareKeys)) {
      return true;
    }
  }
  // Classes paths take precedence over the machine and user tables.
  // HKEY_LOCAL_MACHINE\Software\MyApp matches neither software nor machine patterns, so it is not
  // shared.
  if (classes) return MatchesAny(parts, 0, kSharedClassKeys);
  if (machine) return MatchesAny(parts, 0, kSharedMachineKeys);
  if (user) return MatchesAny(parts, 0, kSharedUserKeys);
  return false;
}

// The key path UndoReg works on when it has no macro: expanded, then stripped of its quotes.
std::optional<std::string> PlainKeyPath(const UninstallEntry& entry) {
  // A path holding a macro cannot be known here, so the checks that use it stay silent.
  if (entry.key_path == nullptr || !entry.key_path->expansion.macros.empty()) return std::nullopt;
  return std::string(regscript::scan::QuotesStripped(entry.key_path->expansion.text));
}

}  // namespace

// Empty parts are dropped, so leading, doubled and trailing backslashes vanish: "\A\\B\" gives
// ["A", "B"]. When no backslash is found, end becomes the path's size, and the next begin of size
// + 1 ends the loop.
std::vector<std::string> SplitKey(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find('\\', begin), path.size());
    if (end > begin) parts.emplace_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

bool IsSharedKeyPath(std::string_view path) {
  const std::size_t backslash = path.find('\\');
  const RootKey* root = winrules::FindRootKey(path.substr(0, backslash));
  // A path whose first part is no known root counts as shared.
  if (root == nullptr) return true;
  return IsSharedKey(*root, backslash == std::string_view::npos
                                ? std::vector<std::string>()
                                : SplitKey(path.substr(backslash + 1)));
}

// A section the engine passes over: it may be a registry section or UNINSTALL misspelt.
void CheckLookalikeSection(Lint& lint, const ScriptSection& section) {
  const std::string_view name = section.name;
  const std::string_view first = name.substr(0, name.find('\\'));
  // Only a name with no backslash that lies within one edit of UNINSTALL, ignoring case, is taken
  // for a misspelt UNINSTALL, as "UNINSTAL" is.
  if (first.size() == name.size() && EditDistance(name, regscript::kUninstallSection) <= 1) {
    lint.Report(section.line, "L001", Severity::kError,
                "the section " + lint.Shown(name) +
                    " looks like UNINSTALL but is not: UndoReg reads only a section named "
                    "UNINSTALL, so it removes nothing listed here");
    return;
  }
  std::string looks_like;
  // A near root name takes precedence over the two broader guesses below.
  if (const RootKey* meant = MeantRoot(first)) {
    looks_like = " looks like a key of " + std::string(meant->name) +
                 ", but the engine knows only the full root key names";
  } else if (winrules::StartsWithIgnoringCase(first, "HK")) {
    looks_like = " looks like a registry key, but begins with no root key name the engine "
                 "knows (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...)";
  } else if (first.size() < name.size() &&
             (EqualsIgnoringCase(first, "Software") || EqualsIgnoringCase(first, "SYSTEM") ||
              EqualsIgnoringCase(first, "CLSID"))) {
    looks_like = " is a key path without its root key name";
  } else {
    return;
  }
  lint.Report(section.line, "L001", Severity::kError,
              "the section " + lint.Shown(name) + looks_like +
                  ": DoReg skips the section and writes none of its values");
}

// Sections of other names are passed over; an UNINSTALL name fails.
void CheckUnknownRoot(Lint& lint, const KeyName& key) {
  // Only UNINSTALL key names are reported here; a section with an unknown root is passed over by
  // the engine.
  if (key.root != nullptr || !key.uninstall) return;
  const RootKey* meant = MeantRoot(key.name.substr(0, key.name.find('\\')));
  lint.Report(key.line, "L001", Severity::kError,
              What(lint, key) + " begins with no root key name the engine knows" +
                  (meant == nullptr ? std::string() : " (" + std::string(meant->name) + "?)") +
                  ": " + kUndoRegFails);
}

void CheckNameGoesOn(Lint& lint, const KeyName& key) {
  if (key.root == nullptr || !GoesOn(key)) return;
  const std::string root_name(key.root->name);
  lint.Report(key.line, "L002", Severity::kError,
              What(lint, key) + " begins with " + root_name + " and goes on with " +
                  lint.Shown(key.name.substr(root_name.size())) +
                  ": the engine looks only at the beginning and takes it as " + root_name +
                  (key.has_subkey ? "\\" + std::string(key.subkey)
                                  : " with no key below it, so " + std::string(Failure(key))));
}

void CheckNoKeyBelowRoot(Lint& lint, const KeyName& key) {
  // Together with the check above, a name with a root is reported at most once. A name that goes
  // on belongs to L002, and a name with no key below it belongs here.
  if (key.root == nullptr || GoesOn(key) || key.has_subkey) return;
  lint.Report(key.line, "L003", Severity::kError,
              What(lint, key) + " names no key below " + std::string(key.root->name) + ": " +
                  Failure(key));
}

// HKEY_PERFORMANCE_DATA hands out performance counters and stores no keys: creating a key or
// writing a value under it fails.
void CheckUnwritableRoot(Lint& lint, const KeyName& key) {
  // Only DoReg sections with a key path below HKEY_PERFORMANCE_DATA are reported; UNINSTALL names
  // are left to the other checks.
  if (key.uninstall || key.root == nullptr || !key.has_subkey ||
      key.root->name != "HKEY_PERFORMANCE_DATA") {
    return;
  }
  lint.Report(key.line, "L027", Severity::kError,
              What(lint, key) + " is under HKEY_PERFORMANCE_DATA, which holds performance "
              "counters and no stored keys: the registry refuses to create a key or write a "
              "value there, so " + kDoRegSectionFails);
}

void CheckEmptyKeyPath(Lint& lint, const KeyPath& key) {
  // Only the expanded text counts, so a path made wholly of macros that expand to nothing is also
  // reported.
  if (!key.path.expansion.text.empty()) return;
  lint.Report(key.name.line, "L003", Severity::kWarning,
              "the section " + lint.Shown(key.name.name) +
                  " has an empty key path: its values are written straight into the root key " +
                  std::string(key.name.root->name));
}

void CheckRemovedAt(Lint& lint, const UninstallEntry& entry) {
  // Only the literal text "@" with no macro is reported; a macro could expand to something else.
  if (!entry.value.expansion.macros.empty() || entry.value.expansion.text != "@") return;
  lint.Report(entry.entry.line, "L013", Severity::kError,
              "the text \"@\" deletes a value named \"@\", not the key's default value: UndoReg "
              "gives \"@\" no special meaning and cannot delete a default value alone. Delete "
              "the whole key (an empty text) if it is the script's own",
              entry.value.column);
}

// UndoReg refuses a key path that is empty once expanded and stripped of its quotes (the root
// itself), whatever the text; and an empty text deletes the whole tree of a shared key.
void CheckRootOrSharedTree(Lint& lint, const UninstallEntry& entry) {
  const std::optional<std::string> path = PlainKeyPath(entry);
  if (!path) return;
  const std::string root_name(entry.key.root->name);
  // An empty text with no macro asks UndoReg to delete the whole tree.
  const bool tree = entry.value.expansion.macros.empty() && entry.value.expansion.text.empty();
  if (!tree) {
    // When a value is named, only an empty path matters, because it names the root.
    if (!path->empty()) return;
    lint.Report(entry.entry.line, "L014", Severity::kError,
                "the key path is empty, so the entry names the root key " + root_name +
                    " itself, which UndoReg refuses to delete from before it reads the text: " +
                    kUndoRegFails);
  } else if (const std::vector<std::string> parts = SplitKey(*path); parts.empty()) {
    lint.Report(entry.entry.line, "L014", Severity::kError,
                "the empty text asks to delete the root key " + root_name +
                    " with everything below it, which the engine refuses: " + kUndoRegFails);
  } else if (IsSharedKey(*entry.key.root, parts)) {
    lint.Report(entry.entry.line, "L014", Severity::kError,
                "the empty text deletes " + lint.Shown(root_name + "\\" + *path) +
                    " with everything below it, a key that Windows and other programs keep "
                    "their settings in. Name the script's own key, or remove single values by "
                    "naming them");
  }
}

}  // namespace ardentix::lint
