#pragma once
// The codec by area: identity, numbered inputs, fixed inputs (FM, DAB, AUX),
// outputs, extras and slots. Each area's encoder and decoder sit side by side
// in its own file, so a field's write is read next to its read;
// OrvDeviceDsp::fromDeviceToBuffer and fromBufferToDevice call them in order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/dsp_image.h"
#include "utils/layout_capabilities.h"

class OrvDeviceDsp;
class Plan;
class cfg_version;

namespace codec {

inline constexpr std::string_view kTag = "orv_device_dsp";
// The first byte of an image and its last.
inline constexpr std::int64_t kFramingByte = 121;

struct Encoding {
  DspImage& image;
  const cfg_version& layout;
  const LayoutCapabilities& caps;
  const Plan& plan;
  std::int64_t end;  // the layout's last offset: fields at or after it are not written
};

struct Decoding {
  std::span<const std::uint8_t> image;
  const cfg_version& layout;
  const LayoutCapabilities& caps;
  const Plan& plan;
};

// A layout key a step cannot do without.
template <class T>
const T& required(const std::optional<T>& value, std::string_view field, const std::string& why) {
  if (!value) dsp_image::fail(field, "missing from the layout (" + why + ")");
  return *value;
}

// image[L[0]] + 256 × image[L[1]]: only the first two offsets count here.
std::int64_t twoBytes(std::span<const std::uint8_t> image, std::string_view field,
                      std::span<const std::int64_t> offsets);

// A layout with more blocks than the model has records of that kind (`what`).
void checkBlockCount(std::string_view field, std::int64_t nelements, std::size_t modelCount, const char* what);

// Code points of a UTF-8 text (a bar code); a byte that starts no valid
// sequence counts alone.
std::vector<std::int64_t> codePoints(const std::string& text);

// Framing, releases, passwords, serial number and bar code. A missing model
// byte or bar code is logged and skipped.
void encodeIdentity(const OrvDeviceDsp& model, const Encoding& to);
void decodeIdentity(OrvDeviceDsp& model, const Decoding& from);

// The numbered input blocks; on encoding a fault stays inside its input.
void encodeInputs(const OrvDeviceDsp& model, const Encoding& to);
void decodeInputs(OrvDeviceDsp& model, const Decoding& from);

// The FM, DAB (with its pass switch) and AUX blocks; on encoding each is
// logged and skipped on its own fault.
void encodeFixedInputs(const OrvDeviceDsp& model, const Encoding& to);
void decodeFixedInputs(OrvDeviceDsp& model, const Decoding& from);

void encodeOutputs(const OrvDeviceDsp& model, const Encoding& to);
void decodeOutputs(OrvDeviceDsp& model, const Decoding& from);

// Monitor, AGC speed, tuning mode, filter shape, remote supply voltage, global
// threshold and channel plan. The decoder reads the inputs' thresholds: call
// it after the inputs.
void encodeExtras(const OrvDeviceDsp& model, const Encoding& to);
void decodeExtras(OrvDeviceDsp& model, const Decoding& from);

// The filter slots, in the layout's slot coding. Encoding a slot with shift
// settings sets the first input's type to VHFUHF, as the device expects.
void encodeSlots(OrvDeviceDsp& model, const Encoding& to);
void decodeSlots(OrvDeviceDsp& model, const Decoding& from);

}  // namespace codec
