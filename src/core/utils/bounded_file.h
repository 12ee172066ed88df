#pragma once
// Reading a file the user named. It must be a regular file: a folder, a
// device, a FIFO or a socket is refused before it is opened (a FIFO would
// block, /dev/zero would never end). At most `limit` + 1 bytes are read, so
// a file too long for what it should hold is told apart without reading it all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BoundedFile {
  enum class Failure {
    none,
    cannotOpen,  // `reason` holds the system's words ("No such file or directory")
    notAFile,    // a folder, device, FIFO or socket
    cannotRead,  // `reason` holds the system's words
  };
  Failure failure = Failure::none;
  std::string reason;
  std::vector<std::uint8_t> bytes;  // up to limit + 1 bytes
  bool tooLong = false;             // more than `limit` bytes

  bool ok() const { return failure == Failure::none; }
};

BoundedFile readBoundedFile(const std::string& path, std::size_t limit);
// `name` in the open folder `folderFd`; a link there is not followed.
BoundedFile readBoundedFileAt(int folderFd, const std::string& name, std::size_t limit);
