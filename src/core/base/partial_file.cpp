// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/partial_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace penwick {

namespace {

// Replaces a file in one step, or passes bytes straight to a pipe or character device.
// resolveWriteTarget decides which: a plain path is meant for PartialFile, whose constructor,
// write and commit must follow in that order, and a stream for openStream and writeAll. The lock
// on the temporary file is what tells a write in progress from an abandoned one, so
// removeStalePartials deletes a temporary only after taking its lock.
constexpr const char* kMarker = ".penwick-partial-";

[[noreturn]] void cannotWrite(const fs::path& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path.string() + ": " + why);
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a pipe";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return {};
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder is best effort: by then the rename has been done, so a failure is not
  // reported.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A bare name such as "notes.txt" has no parent path, so "." stands for its folder.
fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

}  // namespace

WriteTarget resolveWriteTarget(const fs::path& requested, bool allowStream) {
  fs::path path = requested;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // This is also reached through a link whose target does not exist yet; the file is then
      // created where the link points.
      if (errno == ENOENT) return {path, false};  // a new file
      cannotWrite(requested, std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) {
      // Bounds the loop, so links that lead back to each other end in an error.
      if (links == 40) cannotWrite(requested, "too many levels of symbolic links");
      std::error_code ec;
      fs::path next = fs::read_symlink(path, ec);
      if (ec) cannotWrite(requested, ec.message());
      // A relative link counts from the folder that holds the link, not from the working
      // directory.
      path = next.is_absolute() ? next : folderOf(path) / next;
      // A link through /proc names an open pipe ("pipe:[123]") rather than a
      // path: what it leads to decides.
      if (::stat(path.c_str(), &st) != 0 && ::stat(requested.c_str(), &st) == 0 &&
          (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        if (!allowStream) cannotWrite(requested, kindOf(st.st_mode));
        // The name asked for is returned, since it is the one that leads to the stream; the link's
        // text cannot be opened as a path.
        return {requested, true};
      }
      continue;
    }
    if (S_ISREG(st.st_mode)) return {path, false};
    if (allowStream && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) return {path, true};
    cannotWrite(requested, kindOf(st.st_mode));
  }
}

bool isPartialName(std::string_view name) {
  // The six letters or digits are what mkostemp puts in place of XXXXXX, so this pattern and the
  // name built in the constructor must change together.
  static const std::regex partial(R"(\..+\.penwick-partial-[A-Za-z0-9]{6}(-journal)?)");
  return std::regex_match(name.begin(), name.end(), partial);
}

int removeStalePartials(const fs::path& folder) {
  int removed = 0;
  // A folder that cannot be opened sets ec and gives an empty loop, so nothing is removed and
  // nothing is thrown.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Journals wait for the second pass, when the files they belong to may already be gone.
    if (!isPartialName(name) || name.ends_with("-journal")) continue;
    // O_NOFOLLOW refuses a link with a matching name, and O_NONBLOCK keeps a pipe with such a name
    // from stalling the open.
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Only our own regular files, and only when no writer holds them.
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && ::unlink(entry.path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  // A journal whose file is gone belongs to nothing.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!isPartialName(name) || !name.ends_with("-journal")) continue;
    // Drops the 8 characters of "-journal" to get the name of the main file.
    const fs::path main = entry.path().string().substr(0, entry.path().string().size() - 8);
    struct stat st {};
    if (::lstat(main.c_str(), &st) != 0 && ::lstat(entry.path().c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
        ::unlink(entry.path().c_str()) == 0)
      ++removed;
  }
  return removed;
}

PartialFile::PartialFile(const fs::path& target) : _target(target) {
  const fs::path folder = folderOf(target);
  removeStalePartials(folder);
  std::string name = (folder / ("." + target.filename().string() + kMarker + "XXXXXX")).string();
  // mkostemp makes the file 0600: what is written here is the diary.
  _fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (_fd < 0) fail(std::strerror(errno));
  // mkostemp has written the real name into the string in place of the XXXXXX.
  _path = name;
  // Held until the file is renamed or removed: the mark of a write in progress.
  ::flock(_fd, LOCK_EX | LOCK_NB);
}

PartialFile::~PartialFile() {
  if (!_committed && !_path.empty()) {
    ::unlink(_path.c_str());
    ::unlink((_path.string() + "-journal").c_str());
  }
  if (_fd >= 0) ::close(_fd);
}

void PartialFile::fail(const std::string& why) const { cannotWrite(_target, why); }

void PartialFile::write(std::string_view data) { writeAll(_fd, data, _target); }

void PartialFile::commit() {
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fsync(_fd) != 0) fail(std::strerror(errno));
  // If this fails, _committed is still false, so the destructor removes the temporary file and the
  // old target stays as it was.
  if (::rename(_path.c_str(), _target.c_str()) != 0) fail(std::strerror(errno));
  _committed = true;
  ::close(_fd);
  // Keeps the destructor from closing the same number again, which may by then belong to another
  // file.
  _fd = -1;
  // The new name is durable once the folder is synced.
  syncFolder(folderOf(_target));
}

int openStream(const fs::path& path) {
  // Not waiting for a reader: a pipe nobody reads would hang the program.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) cannotWrite(path, errno == ENXIO ? "nobody is reading from it" : std::strerror(errno));
  struct stat st {};
  // The path may name something else by now. As the open neither creates nor truncates, a regular
  // file found here is left unchanged.
  if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    ::close(fd);
    cannotWrite(path, "it changed while it was opened");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // O_NONBLOCK was needed only for the open; with it cleared, a full pipe makes writeAll wait
  // instead of fail.
  return fd;
}

void writeAll(int fd, std::string_view data, const fs::path& shownAs) {
  while (!data.empty()) {
    // One call may take only part of the data: if 60 of 100 bytes go out, the loop comes round for
    // the other 40. A call interrupted by a signal before writing anything is repeated.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannotWrite(shownAs, std::strerror(errno));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace penwick
