/*
 * Reads and writes the unit's image over USB, one command for each, and turns an incomplete or
 * unconfirmed exchange into a LinkError.
 */
#include "operations/unit_link.h"

#include "utils/usb_utils.h"

namespace {

// The returned callback refers to `progress` without copying it, so it must not outlive the link
// whose member it is.
UsbProgress phaseProgress(const LinkProgress& progress, LinkPhase phase) {
  if (!progress) return {};
  return [&progress, phase](std::size_t done, std::size_t total) { progress(phase, done, total); };
}

}  // namespace

std::vector<std::uint8_t> UsbUnitLink::readImage() {
  std::vector<std::uint8_t> bytes =
      orvUsbDoSomething(productId_, usbCmdReadCfg(), {0x00}, phaseProgress(progress_, LinkPhase::reading), choice_);
  if (bytes.size() < kOrvUsbImageSize) {
    throw LinkError(LinkFailure::shortPacket, "the read gave " + std::to_string(bytes.size()) + " of " +
                                                    std::to_string(kOrvUsbImageSize) + " bytes");
  }
  // Drops whatever follows the image.
  bytes.resize(kOrvUsbImageSize);
  return bytes;
}

void UsbUnitLink::writeImage(const std::vector<std::uint8_t>& image) {
  const std::vector<std::uint8_t> answer =
      orvUsbDoSomething(productId_, usbCmdWriteCfg(), image, phaseProgress(progress_, LinkPhase::writing), choice_);
  // Only a single byte 1 confirms; an empty or longer answer fails too.
  if (answer != std::vector<std::uint8_t>{1}) {
    throw LinkError(LinkFailure::notConfirmed, "the write was not confirmed");
  }
}
