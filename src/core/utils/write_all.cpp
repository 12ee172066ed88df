/*
 * Each pass writes from where the last one stopped; a signal repeats the pass unchanged, and an
 * empty span succeeds untouched.
 */
#include "utils/write_all.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
