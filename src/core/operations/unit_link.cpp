#include "operations/unit_link.h"

#include "utils/usb_utils.h"

std::vector<std::uint8_t> UsbUnitLink::readImage() {
  std::vector<std::uint8_t> bytes = orvUsbDoSomething(productId_, usbCmdReadCfg(), {0x00});
  if (bytes.size() < kOrvUsbImageSize) {
    throw UsbError(UsbFailure::incompleteReply, "the read gave " + std::to_string(bytes.size()) + " of " +
                                                    std::to_string(kOrvUsbImageSize) + " bytes");
  }
  bytes.resize(kOrvUsbImageSize);
  return bytes;
}

void UsbUnitLink::writeImage(const std::vector<std::uint8_t>& image) {
  if (orvUsbDoSomething(productId_, usbCmdWriteCfg(), image) != std::vector<std::uint8_t>{1}) {
    throw UsbError(UsbFailure::notConfirmed, "the write was not confirmed");
  }
}
