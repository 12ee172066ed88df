#pragma once
// Bounds-checked access to a configuration memory image. Every read and write
// of the codec goes through here; anything that would fall outside the image
// (or overflow while computing an offset) throws one DecodeError naming the
// field, the offset and the image size.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/decode_error.h"

// The memory image, offset 0 first.
using DspImage = std::vector<std::uint8_t>;

namespace dsp_image {

// offset + base with overflow checked; `field` names the offset in errors.
std::int64_t at(std::string_view field, std::int64_t offset, std::int64_t base = 0);

// k × nbytes: the distance of block k, overflow checked.
std::int64_t blockBase(std::string_view field, std::int64_t k, std::int64_t nbytes);

// The byte at offset + base.
std::uint8_t readByte(std::span<const std::uint8_t> image, std::string_view field, std::int64_t offset,
                      std::int64_t base = 0);

// A signed little-endian number of `width` bytes (2 or 4) from the first
// `width` offsets of the list (+ base). A list with fewer entries than the
// number needs is an error.
std::int32_t readSigned(std::span<const std::uint8_t> image, std::string_view field,
                        std::span<const std::int64_t> offsets, std::int64_t base, int width);
inline std::int16_t readInt16(std::span<const std::uint8_t> image, std::string_view field,
                              std::span<const std::int64_t> offsets, std::int64_t base = 0) {
  return static_cast<std::int16_t>(readSigned(image, field, offsets, base, 2));
}
inline std::int32_t readInt32(std::span<const std::uint8_t> image, std::string_view field,
                              std::span<const std::int64_t> offsets, std::int64_t base = 0) {
  return readSigned(image, field, offsets, base, 4);
}

// The bytes at the listed offsets (+ base), for logs.
std::vector<std::uint8_t> readSpan(std::span<const std::uint8_t> image, std::string_view field,
                                   std::span<const std::int64_t> offsets, std::int64_t base = 0);

// Writes the low byte of `value` at offset + base.
void writeByte(std::span<std::uint8_t> image, std::string_view field, std::int64_t offset, std::int64_t value,
               std::int64_t base = 0);

// Writes `value` least significant byte first over every listed offset
// (+ base): byte j is (value >> 8j) & 0xFF, and 0 from the ninth offset on.
// An empty list is an error.
void writeNumber(std::span<std::uint8_t> image, std::string_view field, std::span<const std::int64_t> offsets,
                 std::int64_t value, std::int64_t base = 0);

// "name: offset 12 is outside the image (10 bytes)".
[[noreturn]] void outside(std::string_view field, std::int64_t offset, std::size_t imageSize);
[[noreturn]] void fail(std::string_view field, const std::string& what);

}  // namespace dsp_image
