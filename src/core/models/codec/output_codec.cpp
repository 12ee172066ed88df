// The output blocks: interstage attenuation, slope and VHF attenuation.

#include <string>

#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/debug_console.h"

namespace codec {

// Writes three bytes for each output block. Nothing is caught here: unlike in encodeInputs, an
// error leaves the function at once, with the earlier blocks already written.
void encodeOutputs(const OrvDeviceDsp& model, const Encoding& to) {
  const cfg_output& blocks = to.layout.output;
  // The layout's block count drives the loop and indexes the model's outputs, so the two have to
  // be compared first.
  checkBlockCount("output.nelements", blocks.nelements, model.outputs.size(), "outputs");
  for (std::int64_t k = 0; k < blocks.nelements; ++k) {
    const Output& output = model.outputs[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("output.nbytes", k, blocks.nbytes);
    // The names differ between the two sides: the output's att goes into the layout's interstage
    // byte, and attvhf into attenvhf.
    dsp_image::writeByte(to.image, "output.interstage", blocks.interstage, output.att.value, b);
    dsp_image::writeByte(to.image, "output.slope", blocks.slope, output.slope.value, b);
    dsp_image::writeByte(to.image, "output.attenvhf", blocks.attenvhf, output.attvhf.value, b);
  }
}

// Reads the same three bytes from the same bases as encodeOutputs writes them; a field added to
// one function has to be added to the other, or a read-write cycle loses it.
void decodeOutputs(OrvDeviceDsp& model, const Decoding& from) {
  const cfg_output& blocks = from.layout.output;
  checkBlockCount("output.nelements", blocks.nelements, model.outputs.size(), "outputs");
  for (std::int64_t k = 0; k < blocks.nelements; ++k) {
    Output& output = model.outputs[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("output.nbytes", k, blocks.nbytes);
    output.att.value = dsp_image::readByte(from.image, "output.interstage", blocks.interstage, b);
    output.slope.value = dsp_image::readByte(from.image, "output.slope", blocks.slope, b);
    output.attvhf.value = dsp_image::readByte(from.image, "output.attenvhf", blocks.attenvhf, b);
    logInfo("output " + std::to_string(k) + ": att=" + std::to_string(output.att.value) +
                " slope=" + std::to_string(output.slope.value) + " attvhf=" + std::to_string(output.attvhf.value),
            kTag);
  }
}

}  // namespace codec
