// The extras: monitor, AGC speed, tuning mode, filter shape, the remote
// supply's voltage, the global threshold and the channel plan.

#include <algorithm>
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
  try {
    if (!layout.dc1224) throw DecodeError("dc1224: missing from the layout");
    dsp_image::writeByte(to.image, "dc1224", *layout.dc1224, extras.remoteDC.value);
    written.push_back(to.image[static_cast<std::size_t>(*layout.dc1224)]);
  } catch (const DecodeError&) {
    logWarning("dc1224 not present", kTag);
  }
  try {
    if (!layout.gthres) throw DecodeError("gthres: missing from the layout");
    if (model.inputs.empty()) throw DecodeError("gthres: the model has no input");
    dsp_image::writeByte(to.image, "gthres", *layout.gthres, model.inputs.front().thres.value);
    written.push_back(to.image[static_cast<std::size_t>(*layout.gthres)]);
  } catch (const DecodeError&) {
    logWarning("gthres not present", kTag);
  }
  try {
    if (!layout.chplan) throw DecodeError("chplan: missing from the layout");
    dsp_image::writeByte(to.image, "chplan", *layout.chplan, extras.plans.value);
    written.push_back(to.image[static_cast<std::size_t>(*layout.chplan)]);
  } catch (const DecodeError&) {
    logWarning("chplan not present", kTag);
  }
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
