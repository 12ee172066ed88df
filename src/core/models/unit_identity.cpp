/*
 * Locates the bytes that belong to one unit in a memory image, and copies, blanks or logs them as
 * a layout describes. identityOffsets supplies the full set for copying; blanking uses only the
 * releases and passwords, leaving serial number and bar code alone. Offsets are checked against
 * the image before any byte is touched.
 */
#include "models/unit_identity.h"

#include <algorithm>

#include "utils/cfg_versions.h"
#include "utils/masked_bytes.h"

std::vector<std::size_t> identityOffsets(const cfg_version& layout, std::size_t imageSize) {
  std::vector<std::int64_t> offsets{layout.relHW, layout.relFW};
  for (const auto* list : {&layout.serialNbr, &layout.pswGlobal, &layout.pswUser}) {
    offsets.insert(offsets.end(), list->begin(), list->end());
  }
  if (layout.barcode) {
    // A bar code starting at 100 with 3 bytes adds offsets 100 to 102.
    for (std::int64_t i = 0; i < layout.barcode->nbytes; ++i) offsets.push_back(layout.barcode->start + i);
  }
  std::vector<std::size_t> inside;
  for (const std::int64_t offset : offsets) {
    // The sign is tested before the cast, as a negative offset would turn into a huge unsigned
    // one.
    if (offset >= 0 && static_cast<std::size_t>(offset) < imageSize) inside.push_back(static_cast<std::size_t>(offset));
  }
  return inside;
}

void keepUnitIdentity(const cfg_version& layout, std::span<const std::uint8_t> unitImage,
                      std::span<std::uint8_t> image) {
  // The shorter image sets the bound, so each offset is valid in both.
  for (const std::size_t offset : identityOffsets(layout, std::min(unitImage.size(), image.size()))) {
    image[offset] = unitImage[offset];
  }
}

void blankUnitOnlyBytes(const cfg_version& layout, std::span<std::uint8_t> image) {
  std::vector<std::size_t> offsets = passwordOffsets(layout);
  for (const std::int64_t release : {layout.relHW, layout.relFW}) {
    if (release >= 0) offsets.push_back(static_cast<std::size_t>(release));
  }
  for (const std::size_t offset : offsets) {
    if (offset < image.size()) image[offset] = 0;
  }
}

std::string identityLogText(const cfg_version& layout, std::span<const std::uint8_t> unitImage) {
  std::string barcode;
  if (layout.barcode) {
    for (std::int64_t i = 0; i < layout.barcode->nbytes; ++i) {
      const std::int64_t offset = layout.barcode->start + i;
      // The bar code text stops at the first offset outside the image and keeps what was read so
      // far.
      if (offset < 0 || static_cast<std::size_t>(offset) >= unitImage.size()) break;
      const std::uint8_t code = unitImage[static_cast<std::size_t>(offset)];
      // Bytes outside printable ASCII become dots, which keeps control characters out of the log.
      barcode += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '.';
    }
  }
  const auto byteAt = [&](std::int64_t offset) {
    return offset >= 0 && static_cast<std::size_t>(offset) < unitImage.size()
               ? std::to_string(unitImage[static_cast<std::size_t>(offset)])
               : std::string("?");
  };
  // Passwords are masked by fixed text; their bytes are not read for it.
  return "hw " + byteAt(layout.relHW) + ", fw " + byteAt(layout.relFW) + ", serial " +
         std::to_string(layout.getSerial(unitImage)) + ", bar code <" + barcode + ">, passwords ***";
}
