#include "utils/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "utils/write_all.h"

namespace {

std::string reason(int error) { return std::strerror(error); }

// A name no one can predict, so a link planted beforehand cannot be met.
std::string temporaryName(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(random()));
  std::string name(".");
  name += target.filename().string();
  name += suffix;
  return (target.parent_path() / name).string();
}

}  // namespace

std::optional<std::string> writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path target(path);
  // Only a file is replaced (a link too, itself, never what it points to);
  // an existing file keeps its mode, a new one gets what the umask gives.
  std::optional<mode_t> keptMode;
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (S_ISREG(existing.st_mode)) {
      keptMode = existing.st_mode & 07777;
    } else if (!S_ISLNK(existing.st_mode)) {
      return std::string(kNotARegularFile);
    }
  }
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporaryName(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return reason(errno);
  }
  if (fd < 0) return reason(EEXIST);
  const auto giveUp = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return reason(error);
  };
  if (keptMode && ::fchmod(fd, *keptMode) != 0) return giveUp(errno);
  if (!writeAll(fd, bytes)) return giveUp(errno != 0 ? errno : EIO);
  if (::fsync(fd) != 0) return giveUp(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return reason(error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return reason(error);
  }
  // The rename itself reaches the disk with the folder.
  const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}
