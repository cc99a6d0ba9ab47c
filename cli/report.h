// Readable text for registry contents: value data and the changes between two snapshots.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winrules/regfile.h"

namespace ardentix::cli {

// A value's type and data on one line: `REG_SZ "text"`, `REG_DWORD 0x0000000a (10)`, or the
// type's name and the bytes in hex for anything else (and for data that does not fit its type).
std::string DescribeData(std::uint32_t type, std::string_view data);

// The changes from `before` to `after`, both snapshots in tree order: one line per key created,
// deleted or changed, each followed by its values added (+), changed (~) or removed (-).
// "no registry changes" when there are none. Key and value names match without regard to case.
std::string DescribeChanges(const std::vector<winrules::regfile::Key>& before,
                            const std::vector<winrules::regfile::Key>& after);

// The changes between two file snapshots (emu::FileSnapshot): one line per folder created or
// removed and per file created, changed or deleted, with its size; "no file changes" when none.
using FileTree = std::map<std::string, std::optional<std::string>>;
std::string DescribeFileChanges(const FileTree& before, const FileTree& after);

// The same changes one by one: `change` is "folder created", "folder removed", "file created",
// "file changed" or "file deleted"; `size` is the file's new size where there is one.
struct FileChange {
  std::string change;
  std::string path;
  std::optional<std::size_t> size;
};
std::vector<FileChange> FileChanges(const FileTree& before, const FileTree& after);

}  // namespace ardentix::cli
