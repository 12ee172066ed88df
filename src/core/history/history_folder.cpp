/*
 * Works on folders through open descriptors rather than full paths, so a folder renamed or
 * replaced during the work cannot redirect it. openHistoryFolder walks down from the base with
 * stepInto, and the HistoryFolder it returns is what listing, locking, creating and removing are
 * done through; its path serves for messages and for naming results. Nothing here checks that the
 * lock is held: a writer has to take lockFolder before it lists and changes a folder, keep the
 * lock until it is done, and call syncFolder last.
 */
#include "history/history_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "utils/write_all.h"

namespace fs = std::filesystem;

namespace {

// Only ENOENT counts as missing, which lets a caller treat a folder that was never made as an
// empty history instead of a failure.
FolderTrouble trouble(const fs::path& path, int error) {
  return {path.string() + ": " + std::strerror(error), error == ENOENT};
}

// One step below `parent`: a real folder, made when asked and missing.
std::variant<int, FolderTrouble> stepInto(int parent, const fs::path& path, const std::string& name, bool make) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && make) {
    // EEXIST means another process made the name since the first open. That is no failure here:
    // the second open decides whether it is a real folder.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return trouble(path, errno);
    fd = ::openat(parent, name.c_str(), kFlags);
  }
  if (fd >= 0) return fd;
  // Saved first because fstatat may overwrite errno. The refusal has already happened in openat;
  // the status only picks a clearer message.
  const int error = errno;
  struct stat status {};
  if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      return FolderTrouble{path.string() + " is a symbolic link, not a folder: nothing is kept through it; make it a folder"};
    }
    if (!S_ISDIR(status.st_mode)) return FolderTrouble{path.string() + " is not a folder; move it away"};
  }
  return trouble(path, error);
}

}  // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
HistoryFolder::HistoryFolder(HistoryFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HistoryFolder& HistoryFolder::operator=(HistoryFolder&& other) noexcept {
  if (this != &other) {
    // During the walk in openHistoryFolder this closes the parent once its child is open.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

HistoryFolder::~HistoryFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<HistoryFolder, FolderTrouble> openHistoryFolder(const fs::path& base, std::span<const std::string> steps,
                                                             bool make) {
  if (make) {
    // The error is dropped on purpose of the next step: if the base is still not there, the open
    // below fails and reports why.
    std::error_code error;
    fs::create_directories(base, error);
  }
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return trouble(base, errno);
  // Owns the descriptor before the loop starts, so a return from a failed step closes it.
  HistoryFolder folder(fd, base);
  fs::path path = base;
  for (const std::string& step : steps) {
    path /= step;
    auto next = stepInto(folder.fd(), path, step, make);
    if (auto* failed = std::get_if<FolderTrouble>(&next)) return std::move(*failed);
    folder = HistoryFolder(std::get<int>(next), path);
  }
  return folder;
}

std::variant<std::vector<FolderItem>, FolderTrouble> folderItems(const HistoryFolder& folder) {
  // Opening "." gives the listing its own descriptor and read position. closedir closes that one,
  // while the folder's descriptor stays open and each listing starts from the beginning.
  const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return trouble(folder.path(), errno);
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    return trouble(folder.path(), error);
  }
  std::vector<FolderItem> items;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderItem item{name, {}};
    if (::fstatat(folder.fd(), name.c_str(), &item.status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    items.push_back(std::move(item));
    errno = 0;
  }
  // Taken before closedir, which may change errno.
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return trouble(folder.path(), error);
  return items;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

std::variant<FolderLock, FolderTrouble> lockFolder(const HistoryFolder& folder, bool exclusive,
                                                   std::chrono::milliseconds patience) {
  const fs::path path = folder.path() / kFolderLockName;
  const int fd = ::openat(folder.fd(), kFolderLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (!exclusive && (errno == EACCES || errno == EROFS)) return FolderLock{};
    return trouble(path, errno);
  }
  // From here on each return without the lock closes the descriptor. A flock belongs to this one
  // opening of the file, so two writers in the same process exclude each other as well.
  FolderLock lock(fd);
  // flock has no timeout, so it is tried without blocking every 2 ms until the deadline. The
  // steady clock keeps a change of the system time from stretching or cutting the wait, and a
  // patience of 0 still makes one attempt.
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return trouble(path, errno);
    if (std::chrono::steady_clock::now() >= giveUp) {
      return FolderTrouble{path.string() + " is held by another program for more than " +
                           std::to_string(patience.count() / 1000) + " s; close it and try again"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return lock;
}

std::variant<bool, FolderTrouble> createFileOnce(const HistoryFolder& folder, const std::string& name,
                                                 std::span<const std::uint8_t> bytes) {
  const int fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A link of that name counts as taken too, even one that points nowhere. The caller can then
    // try another name.
    if (errno == EEXIST) return false;
    return trouble(folder.path() / name, errno);
  }
  // Keeps the first error of write, flush and close. The descriptor is closed in each case, and a
  // failure at any of the three removes the file, so no partial image stays under a valid name.
  int error = 0;
  if (!writeAll(fd, bytes)) error = errno != 0 ? errno : EIO;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder.fd(), name.c_str(), 0);  // made here a moment ago: nobody else's
    return trouble(folder.path() / name, error);
  }
  return true;
}

void removeFolderFile(const HistoryFolder& folder, const std::string& name) {
  // unlinkat without AT_REMOVEDIR removes a link itself, never its target, and never a folder.
  ::unlinkat(folder.fd(), name.c_str(), 0);
}

// The fsync in createFileOnce covers a file's contents; its name, and the removal of others, is
// stored in the folder and needs this one. Failure is not reported.
void syncFolder(const HistoryFolder& folder) { ::fsync(folder.fd()); }
