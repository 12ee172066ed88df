// Model ↔ memory image, area by area (models/codec/). Positions come from the
// layout; channel indexes become frequencies through the plan. Every access is
// bounds-checked: the decoder stops at the first fault with a DecodeError; the
// encoder logs and skips faults in its optional parts (device id, bar code,
// single extras, one input, the FM/AUX/DAB blocks) and stops on any other.

#include <string>

#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/layout_capabilities.h"

namespace {

using codec::kTag;

constexpr std::int64_t kNoPassword = 100000;  // outside 16 bits: never equals a password
// Far above any device memory: an `end` beyond it is a broken layout, not a
// request for gigabytes.
constexpr std::int64_t kLargestEnd = 0xFFFF;

std::int64_t passwordOnly(const cfg_version& layout, std::span<const std::uint8_t> image,
                          const std::vector<std::int64_t>& offsets, std::string_view field) {
  if (image.empty()) return kNoPassword;
  const LayoutCapabilities caps = layoutCapabilities(layout.name);
  if (!caps.known) {
    logError(layoutLogLine(caps), kTag);
    return kNoPassword;
  }
  return codec::twoBytes(image, field, offsets);
}

}  // namespace

DspImage OrvDeviceDsp::fromDeviceToBuffer(const cfg_version& layout, const Plan& plan) {
  const LayoutCapabilities caps = layoutCapabilities(layout.name);
  if (!caps.known) {
    logError(layoutLogLine(caps), kTag);
    return DspImage{0};
  }
  logInfo(layoutLogLine(caps), kTag);
  if (layout.end < 0 || layout.end > kLargestEnd) {
    dsp_image::fail("end", std::to_string(layout.end) + " is not a usable last offset");
  }
  DspImage image(static_cast<std::size_t>(layout.end + 1), 0);
  logInfo("OrvDeviceDsp.fromDeviceToBuffer: ", kTag);
  logNewLib(newLib.support ? "fromDeviceToBuffer -> NEW LIB SUPPORTED" : "fromDeviceToBuffer -> NEW LIB NOT SUPPORTED",
            kTag);

  const codec::Encoding to{image, layout, caps, plan, layout.end};
  codec::encodeIdentity(*this, to);
  codec::encodeInputs(*this, to);
  codec::encodeFixedInputs(*this, to);
  codec::encodeOutputs(*this, to);
  codec::encodeExtras(*this, to);
  codec::encodeSlots(*this, to);
  image[static_cast<std::size_t>(layout.end)] = codec::kFramingByte;
  return image;
}

void OrvDeviceDsp::fromBufferToDevice(std::span<const std::uint8_t> image, const cfg_version& layout,
                                      const Plan& plan) {
  const LayoutCapabilities caps = layoutCapabilities(layout.name);
  logNewLib(newLib.support ? "fromBufferToDevice -> NEW LIB SUPPORTED" : "fromBufferToDevice -> NEW LIB NOT SUPPORTED",
            kTag);
  if (caps.known) {
    logInfo(layoutLogLine(caps), kTag);
  } else {
    logError(layoutLogLine(caps), kTag);
  }
  logInfo("OrvDeviceDsp.fromBufferToDevice <" + std::to_string(image.size()) + " bytes>:", kTag);

  const codec::Decoding from{image, layout, caps, plan};
  codec::decodeIdentity(*this, from);
  codec::decodeInputs(*this, from);
  codec::decodeFixedInputs(*this, from);
  codec::decodeOutputs(*this, from);
  codec::decodeExtras(*this, from);
  codec::decodeSlots(*this, from);
}

std::int64_t OrvDeviceDsp::getPswUsrOnly(const cfg_version& layout, std::span<const std::uint8_t> image) {
  return passwordOnly(layout, image, layout.pswUser, "pswUser");
}

std::int64_t OrvDeviceDsp::getPswGblOnly(const cfg_version& layout, std::span<const std::uint8_t> image) {
  return passwordOnly(layout, image, layout.pswGlobal, "pswGlobal");
}
