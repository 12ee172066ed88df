/*
 * Reads and writes bytes and little-endian numbers at listed offsets of a memory image. Each
 * access turns offset plus base into an index through checkedIndex, which leaves the overflow
 * check to at, so a bad position throws before that byte is touched. Numbers move one byte at a
 * time, so their offsets need not be adjacent.
 */
#include "utils/dsp_image.h"

namespace dsp_image {

void outside(std::string_view field, std::int64_t offset, std::size_t imageSize) {
  throw DecodeError(std::string(field) + ": offset " + std::to_string(offset) + " is outside the image (" +
                    std::to_string(imageSize) + " bytes)");
}

void fail(std::string_view field, const std::string& what) { throw DecodeError(std::string(field) + ": " + what); }

std::int64_t at(std::string_view field, std::int64_t offset, std::int64_t base) {
  std::int64_t sum = 0;
  // Signed overflow is undefined in C++, so the builtin detects it in place of a plain addition.
  // fail never returns, so sum is valid below.
  if (__builtin_add_overflow(offset, base, &sum)) {
    fail(field, "offset " + std::to_string(offset) + " + " + std::to_string(base) + " overflows");
  }
  return sum;
}

std::int64_t blockBase(std::string_view field, std::int64_t k, std::int64_t nbytes) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(k, nbytes, &product)) {
    fail(field, "block " + std::to_string(k) + " × " + std::to_string(nbytes) + " bytes overflows");
  }
  return product;
}

namespace {

std::size_t checkedIndex(std::size_t imageSize, std::string_view field, std::int64_t offset, std::int64_t base) {
  const std::int64_t position = at(field, offset, base);
  // Only the sum has to fit: offset -30 with base 600 gives 570, valid in 577 bytes, while 577
  // itself is rejected. The error shows the sum, not the listed offset.
  if (position < 0 || static_cast<std::uint64_t>(position) >= imageSize) outside(field, position, imageSize);
  return static_cast<std::size_t>(position);
}

}  // namespace

std::uint8_t readByte(std::span<const std::uint8_t> image, std::string_view field, std::int64_t offset,
                      std::int64_t base) {
  return image[checkedIndex(image.size(), field, offset, base)];
}

std::int32_t readSigned(std::span<const std::uint8_t> image, std::string_view field,
                        std::span<const std::int64_t> offsets, std::int64_t base, int width) {
  if (offsets.size() < static_cast<std::size_t>(width)) {
    fail(field, "needs " + std::to_string(width) + " offsets for a " + std::to_string(width * 8) +
                    "-bit number, has " + std::to_string(offsets.size()));
  }
  std::uint32_t raw = 0;
  for (int j = 0; j < width; ++j) {
    raw |= static_cast<std::uint32_t>(readByte(image, field, offsets[static_cast<std::size_t>(j)], base)) << (8 * j);
  }
  // Narrowing to 16 bits first restores the sign: bytes FE FF give raw 0xFFFE, which becomes -2
  // rather than 65534.
  if (width == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
  return static_cast<std::int32_t>(raw);
}

std::vector<std::uint8_t> readSpan(std::span<const std::uint8_t> image, std::string_view field,
                                   std::span<const std::int64_t> offsets, std::int64_t base) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(offsets.size());
  for (std::int64_t offset : offsets) bytes.push_back(readByte(image, field, offset, base));
  return bytes;
}

void writeByte(std::span<std::uint8_t> image, std::string_view field, std::int64_t offset, std::int64_t value,
               std::int64_t base) {
  image[checkedIndex(image.size(), field, offset, base)] = static_cast<std::uint8_t>(value & 0xFF);
}

void writeNumber(std::span<std::uint8_t> image, std::string_view field, std::span<const std::int64_t> offsets,
                 std::int64_t value, std::int64_t base) {
  if (offsets.empty()) fail(field, "empty offset list");
  for (std::size_t j = 0; j < offsets.size(); ++j) {
    // Shifting a 64-bit value by 64 or more is undefined, hence the limit on j. The value 1000
    // over two offsets writes E8, then 03. A throw at a later offset leaves the earlier bytes
    // written.
    const std::int64_t part = j < 8 ? (value >> (8 * j)) & 0xFF : 0;
    writeByte(image, field, offsets[j], part, base);
  }
}

}  // namespace dsp_image
