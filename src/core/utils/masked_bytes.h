#pragma once
// Byte dumps for the log with the secrets hidden. One place says which image
// bytes of a layout are passwords and how a hidden byte looks, for the USB
// and the NFC dumps alike.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class cfg_version;

// The image offsets that hold the user and the global password.
std::vector<std::size_t> passwordOffsets(const cfg_version& layout);

// "[12, ***, 7]": each byte whose position `secret` names shows as the mask.
std::string maskedBytesText(std::span<const std::uint8_t> bytes, const std::function<bool(std::size_t)>& secret);
