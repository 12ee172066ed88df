#pragma once
// Replaces a file only once its new content is complete on disk: a temporary
// file created exclusively beside it (never following a link), written,
// flushed to disk, then renamed over the target. On any failure nothing is
// left behind and the old file, if any, stays as it was.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Nothing on success; otherwise the system's reason ("No space left on device").
std::optional<std::string> writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
