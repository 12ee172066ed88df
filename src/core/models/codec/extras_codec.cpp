// The extras: monitor, AGC speed, tuning mode, filter shape, the remote
// supply's voltage, the global threshold and the channel plan.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/debug_console.h"

namespace codec {

namespace {

// The AGC speed byte: fast or normal.
constexpr std::int64_t kFastAgc = 20;
constexpr std::int64_t kNormalAgc = 29;

}  // namespace

void encodeExtras(const OrvDeviceDsp& model, const Encoding& to) {
  const cfg_version& layout = to.layout;
  const Extras& extras = model.extras;
  dsp_image::writeByte(to.image, "monitor", layout.monitor, extras.monitor.value ? 1 : 0);
  dsp_image::writeByte(to.image, "agcspeed", layout.agcspeed, extras.fastagc.value ? kFastAgc : kNormalAgc);
  dsp_image::writeByte(to.image, "tuningmode", layout.tuningmode, extras.autotuning.value);
  dsp_image::writeByte(to.image, "filtershape", layout.filtershape, extras.fir.value);
  std::vector<std::uint8_t> written;
  // A byte the layout may lack (or the model may have no value for): written
  // when it can be, otherwise logged and skipped.
  const auto writeOptional = [&](const char* field, const std::optional<std::int64_t>& offset,
                                 const std::optional<std::int64_t>& value) {
    try {
      if (!offset || !value) throw DecodeError(std::string(field) + ": missing");
      dsp_image::writeByte(to.image, field, *offset, *value);
      written.push_back(to.image[static_cast<std::size_t>(*offset)]);
    } catch (const DecodeError&) {
      logWarning(std::string(field) + " not present", kTag);
    }
  };
  writeOptional("dc1224", layout.dc1224, extras.remoteDC.value);
  // Where the inputs have no threshold of their own, the global one is the
  // extras' (the value the extras editor sets and the check checks);
  // elsewhere it is the first input's.
  const std::optional<std::int64_t> first =
      model.inputs.empty() ? std::nullopt : std::optional(model.inputs.front().thres.value);
  writeOptional("gthres", layout.gthres, to.caps.globalThreshold ? std::optional(extras.threshold.value) : first);
  writeOptional("chplan", layout.chplan, extras.plans.value);
  for (std::int64_t offset : {layout.monitor, layout.agcspeed, layout.tuningmode, layout.filtershape}) {
    written.push_back(to.image[static_cast<std::size_t>(offset)]);
  }
  logInfo("extras: " + bytesToText(written), kTag);
}

void decodeExtras(OrvDeviceDsp& model, const Decoding& from) {
  const cfg_version& layout = from.layout;
  Extras& extras = model.extras;
  if (layout.chplan) {
    extras.plans.value = dsp_image::readByte(from.image, "chplan", *layout.chplan);
  } else {
    logWarning("chplan not present", kTag);
  }
  extras.monitor.value = dsp_image::readByte(from.image, "monitor", layout.monitor) == 1;
  extras.fastagc.value = dsp_image::readByte(from.image, "agcspeed", layout.agcspeed) == kFastAgc;
  extras.autotuning.value = dsp_image::readByte(from.image, "tuningmode", layout.tuningmode);
  extras.fir.value = dsp_image::readByte(from.image, "filtershape", layout.filtershape);
  // The threshold the extras show: the lowest of the inputs that have one.
  std::int64_t lowest = 255;
  for (const Input& input : model.inputs) {
    if (input.support && input.type != InputType::BAND) lowest = std::min(lowest, input.thres.value);
  }
  extras.threshold.value = lowest;
  logInfo("extras: plan=" + std::to_string(extras.plans.value) +
              " monitor=" + (extras.monitor.value ? "true" : "false") +
              " fastagc=" + (extras.fastagc.value ? "true" : "false") +
              " autotuning=" + std::to_string(extras.autotuning.value) + " fir=" + std::to_string(extras.fir.value) +
              " threshold=" + std::to_string(extras.threshold.value),
          kTag);
  if (!from.caps.remoteSupplyVoltage) {
    logWarning("remoteDC_1224 not present", kTag);
  } else if (extras.remoteDC.support) {
    extras.remoteDC.value = dsp_image::readByte(from.image, "dc1224",
                                                required(layout.dc1224, "dc1224", layout.name + " with remote supply"));
  }
}

}  // namespace codec
