#pragma once
// Replaces a file only once its new content is complete on disk: a temporary
// file created exclusively beside it (never following a link), written,
// flushed to disk, then renamed over the target. On any failure nothing is
// left behind and the old file, if any, stays as it was. A target that is a
// folder, device, FIFO or socket is never replaced; a symbolic link is
// replaced itself. The new file keeps the old one's mode, or takes the umask's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr const char* kNotARegularFile =
    "it is not a regular file (a folder, a device or a pipe is never replaced)";

// Nothing on success; otherwise the system's reason ("No space left on device").
std::optional<std::string> writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
