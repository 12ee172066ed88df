/*
 * Gathers a layout's password offsets and prints bytes with chosen positions masked.
 */
#include "utils/masked_bytes.h"

#include "utils/cfg_versions.h"
#include "utils/debug_console.h"

std::vector<std::size_t> passwordOffsets(const cfg_version& layout) {
  std::vector<std::size_t> offsets;
  for (const auto* list : {&layout.pswUser, &layout.pswGlobal}) {
    for (const std::int64_t offset : *list) {
      // A negative entry would become a huge offset in the cast.
      if (offset >= 0) offsets.push_back(static_cast<std::size_t>(offset));
    }
  }
  return offsets;
}

std::string maskedBytesText(std::span<const std::uint8_t> bytes, const std::function<bool(std::size_t)>& secret) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    // The predicate gets the position within the span; for part of an image the caller must add
    // the part's start.
    text += secret(i) ? std::string(kPasswordMask) : std::to_string(bytes[i]);
  }
  return text + "]";
}
