/*
 * Helpers shared by the area codecs: one joins two image bytes into a number, the other compares
 * block counts, and both report a mismatch through dsp_image::fail.
 */
#include "models/codec/codec_areas.h"

namespace codec {

std::int64_t twoBytes(std::span<const std::uint8_t> image, std::string_view field,
                      std::span<const std::int64_t> offsets) {
  if (offsets.size() < 2) {
    dsp_image::fail(field, "needs two offsets, has " + std::to_string(offsets.size()));
  }
  // The low byte comes first: 44 and 1 give 300.
  return dsp_image::readByte(image, field, offsets[0]) + 256 * dsp_image::readByte(image, field, offsets[1]);
}

void checkBlockCount(std::string_view field, std::int64_t nelements, std::size_t modelCount, const char* what) {
  // Fewer blocks than records is accepted.
  if (nelements > static_cast<std::int64_t>(modelCount)) {
    dsp_image::fail(field, "the layout has " + std::to_string(nelements) + " blocks, the model only " +
                               std::to_string(modelCount) + " " + what);
  }
}

}  // namespace codec
