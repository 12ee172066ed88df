#pragma once
// The unit at the other end of the link, as the device operations see it: a
// memory image to read and to write. Failures throw LinkError with their kind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "utils/usb_utils.h"

class UnitLink {
 public:
  virtual ~UnitLink() = default;
  // The whole memory image (577 bytes).
  virtual std::vector<std::uint8_t> readImage() = 0;
  // Returns once the unit acknowledged every packet of the image.
  virtual void writeImage(const std::vector<std::uint8_t>& image) = 0;
  // A new user password: `image` is the unit's image holding it. A link with
  // a command of its own for the password overrides this.
  virtual void writeUserPassword(const std::vector<std::uint8_t>& image, int password) {
    (void)password;
    writeImage(image);
  }
};

// What a running exchange is doing, for a progress display.
enum class LinkPhase { reading, writing };
// Heard after each transfer of an exchange: done of the exchange's total.
using LinkProgress = std::function<void(LinkPhase phase, std::size_t done, std::size_t total)>;

// The USB link to the registered entry with that product ID.
class UsbUnitLink : public UnitLink {
 public:
  explicit UsbUnitLink(int productId, UsbUnitChoice choice = {}, LinkProgress progress = {})
      : productId_(productId), choice_(std::move(choice)), progress_(std::move(progress)) {}
  std::vector<std::uint8_t> readImage() override;
  void writeImage(const std::vector<std::uint8_t>& image) override;

 private:
  int productId_;
  UsbUnitChoice choice_;  // which unit of the model, and what its dumps hide
  LinkProgress progress_;
};
