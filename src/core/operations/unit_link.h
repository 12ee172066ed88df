#pragma once
// The unit at the other end of the link, as the device operations see it: a
// memory image to read and to write. Failures throw UsbError with their kind.

#include <cstdint>
#include <string>
#include <vector>

class UnitLink {
 public:
  virtual ~UnitLink() = default;
  // The whole memory image (577 bytes).
  virtual std::vector<std::uint8_t> readImage() = 0;
  // Returns once the unit acknowledged every packet of the image.
  virtual void writeImage(const std::vector<std::uint8_t>& image) = 0;
};

// The USB link to the registered entry with that product ID.
class UsbUnitLink : public UnitLink {
 public:
  explicit UsbUnitLink(int productId) : productId_(productId) {}
  std::vector<std::uint8_t> readImage() override;
  void writeImage(const std::vector<std::uint8_t>& image) override;

 private:
  int productId_;
};
