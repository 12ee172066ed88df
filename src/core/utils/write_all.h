#pragma once
// Writes every byte to an open file, going on after a short or interrupted
// write. False on a failure; errno says why (0 when the file took nothing).

#include <cstdint>
#include <span>

bool writeAll(int fd, std::span<const std::uint8_t> bytes);
