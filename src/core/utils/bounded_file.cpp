#include "utils/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

BoundedFile failed(BoundedFile::Failure failure, int error) {
  BoundedFile file;
  file.failure = failure;
  if (error != 0) file.reason = std::strerror(error);
  return file;
}

// Reads the opened `fd` (closed here), which must be a regular file.
BoundedFile readOpened(int fd, std::size_t limit) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return failed(BoundedFile::Failure::notAFile, 0);
  }
  BoundedFile file;
  // Room as the file grows, never more than one byte past the limit: a small
  // file under a large limit costs what it holds.
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t done = 0;
  while (done < limit + 1) {
    if (file.bytes.size() == done) file.bytes.resize(std::min(limit + 1, done + kChunk));
    const ssize_t n = ::read(fd, file.bytes.data() + done, file.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return failed(BoundedFile::Failure::cannotRead, error);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  file.bytes.resize(done);
  file.tooLong = done > limit;
  return file;
}

}  // namespace

BoundedFile readBoundedFile(const std::string& path, std::size_t limit) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return failed(BoundedFile::Failure::cannotOpen, errno);
  if (!S_ISREG(before.st_mode)) return failed(BoundedFile::Failure::notAFile, 0);
  // Non-blocking: should the path become a FIFO meanwhile, opening it does not hang.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(BoundedFile::Failure::cannotOpen, errno);
  return readOpened(fd, limit);
}

BoundedFile readBoundedFileAt(int folderFd, const std::string& name, std::size_t limit) {
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed(errno == ELOOP ? BoundedFile::Failure::notAFile : BoundedFile::Failure::cannotOpen, errno);
  return readOpened(fd, limit);
}
