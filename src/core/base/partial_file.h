// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a file the user named without ever leaving half of it: the bytes go
// to a private temporary file beside the target, with a name this program
// recognises, which is renamed over the target once complete. A temporary left
// by a run that was interrupted is removed by the next write into that folder.
#include <filesystem>
#include <string_view>

namespace penwick {

// Where writing to `requested` goes. Symbolic links are followed to the file
// they name (which need not exist yet), so the link stays a link.
struct WriteTarget {
  std::filesystem::path path;
  // A pipe or a terminal-like device: written straight through, with no
  // temporary file (only when the caller allows streams).
  bool stream = false;
};
// Throws std::runtime_error "cannot write <requested>: it is a folder" (a
// device, a socket, a pipe when streams are not allowed, a loop of links).
WriteTarget resolveWriteTarget(const std::filesystem::path& requested, bool allowStream);

// Whether `name` is one of our temporary files (or its SQLite journal).
bool isPartialName(std::string_view name);

// Removes our temporary files in `folder` that no process is writing any more
// (nobody holds their lock), with their SQLite journals; returns how many.
int removeStalePartials(const std::filesystem::path& folder);

class PartialFile {
 public:
  // Creates ".<target name>.penwick-partial-XXXXXX" (mode 0600) beside
  // `target`, locked while this lives, after removing stale ones there.
  // Throws std::runtime_error "cannot write <target>: <reason>".
  explicit PartialFile(const std::filesystem::path& target);
  // Removes the temporary file (and a journal beside it) unless committed.
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  int fd() const { return _fd; }
  const std::filesystem::path& path() const { return _path; }
  // Writes all of `data`; throws naming the target.
  void write(std::string_view data);
  // Syncs the bytes, renames the file over the target and syncs the folder.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& why) const;

  std::filesystem::path _target;
  std::filesystem::path _path;
  int _fd = -1;
  bool _committed = false;
};

// Opens a stream target (a pipe, a terminal) for writing, without waiting for
// a reader. Throws "cannot write <path>: <reason>" ("nobody is reading from
// it" for a pipe without a reader). The caller closes the descriptor.
int openStream(const std::filesystem::path& path);

// Writes all of `data` to `fd`; throws "cannot write <shownAs>: <reason>".
void writeAll(int fd, std::string_view data, const std::filesystem::path& shownAs);

}  // namespace penwick
