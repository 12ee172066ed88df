/*
 * Turns raw image bytes into a filled-in copy of a description: the length is checked first, the
 * channel plan is then picked, and the codec overwrites the copy using that plan.
 */
#include "models/image_decoding.h"

#include <string>

#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/decode_error.h"

Plan planForImage(const OrvDeviceDsp& description, const cfg_version& layout, const Channel_Plans& plans,
                  std::span<const std::uint8_t> image) {
  // An offset that is negative or past the image's end falls through to the description's plan, so
  // a short image is never read out of bounds here.
  if (layout.chplan && *layout.chplan >= 0 && static_cast<std::size_t>(*layout.chplan) < image.size()) {
    const std::size_t named = image[static_cast<std::size_t>(*layout.chplan)];
    // With 5 plans loaded, a stored 4 picks the last and a stored 5 falls back.
    if (named < plans.plans.size()) return plans.plans[named];
  }
  return plans.getPlan(description.extras.plans.value);
}

OrvDeviceDsp decodeImage(const OrvDeviceDsp& description, const cfg_version& layout, const Channel_Plans& plans,
                         std::span<const std::uint8_t> image) {
  const std::size_t needed = layout.imageSize();
  if (image.size() < needed) {
    throw DecodeError("image of " + std::to_string(image.size()) + " bytes, layout " + layout.name + " needs " +
                      std::to_string(needed));
  }
  OrvDeviceDsp configuration = description;
  // The codec can throw halfway through; working on a local copy means the caller's description
  // keeps its values.
  configuration.fromBufferToDevice(image, layout, planForImage(description, layout, plans, image));
  return configuration;
}
