// The inputs: the numbered input blocks, and the FM, DAB and AUX blocks at
// fixed offsets. Each block holds type, LTE filter, threshold (or, in layouts
// with one global threshold, no threshold and no "enabled" byte),
// attenuation and remote supply.

#include <string>
#include <vector>

#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/debug_console.h"

namespace codec {

namespace {

// One byte to write: the field name for messages, the offset inside the block, and the value. The
// base of the block is added only when writing.
struct Pair {
  const char* field;
  std::int64_t offset;
  std::int64_t value;
};

// The offsets and values of one input, in the order the layout lists them.
std::vector<Pair> inputPairs(const cfg_inputs& block, const Input& input, bool globalThreshold,
                             const std::string& prefix) {
  const std::int64_t dc = input.dc.value ? 1 : 0;
  // With a global threshold the "enabled" and threshold bytes are left out of the list, so a
  // layout that lacks them is no error here.
  if (globalThreshold) {
    return {{"type", block.type, input.getInputTypeIndex()},
            {"lte", block.lte, input.lte.value},
            {"atten", block.atten, input.att.value},
            {"remsupp", block.remsupp, dc}};
  }
  // Both optional offsets are dereferenced in the list below, so a missing one has to be reported
  // before that.
  if (!block.enabled) dsp_image::fail(prefix + ".enabled", "missing from the layout");
  if (!block.thres) dsp_image::fail(prefix + ".thres", "missing from the layout");
  return {{"enabled", *block.enabled, input.support ? 1 : 0},
          {"type", block.type, input.getInputTypeIndex()},
          {"lte", block.lte, input.lte.value},
          {"thres", *block.thres, input.thres.value},
          {"atten", block.atten, input.att.value},
          {"remsupp", block.remsupp, dc}};
}

// Writes the pairs whose layout offset lies before `end`; returns the written bytes for the log.
std::vector<std::uint8_t> writePairs(DspImage& image, const std::vector<Pair>& pairs, std::int64_t end,
                                     std::int64_t base, const std::string& prefix) {
  std::vector<std::uint8_t> written;
  for (const Pair& pair : pairs) {
    // The test uses the offset as the layout lists it, before the base is added. For a given end,
    // a field is therefore written in all blocks or in none.
    if (pair.offset >= end) continue;
    const std::string field = prefix + "." + pair.field;
    dsp_image::writeByte(image, field, pair.offset, pair.value, base);
    // Reading the byte back puts the stored value in the log, and the skipped fields do not appear
    // there.
    written.push_back(dsp_image::readByte(image, field, pair.offset, base));
  }
  return written;
}

std::string inputText(const Input& input) {
  return input.name + ": type=" + toString(input.type) + " lte=" + std::to_string(input.lte.value) +
         " thres=" + std::to_string(input.thres.value) + " att=" + std::to_string(input.att.value) +
         " dc=" + (input.dc.value ? "true" : "false") +
         (input.switchdab ? std::string(" switchdab=") + (input.switchdab->value ? "true" : "false") : "");
}

// The input's threshold: its block's own byte, or the global one.
std::int64_t readThreshold(const Decoding& from, const std::optional<std::int64_t>& own, const std::string& field,
                           std::int64_t base, const std::string& globalUser) {
  // With a global threshold the block's own offset is ignored, and each input decoded this way
  // receives the same value. The base is not passed on, because the global byte belongs to no
  // block.
  if (from.caps.globalThreshold) {
    return dsp_image::readByte(from.image, "gthres", required(from.layout.gthres, "gthres", globalUser));
  }
  return dsp_image::readByte(from.image, field, required(own, field, from.layout.name), base);
}

// The DAB and AUX inputs: a fixed block, its threshold where the encoder puts it.
void decodeFixedBlock(const Decoding& from, Input& input, const std::optional<cfg_inputs>& block,
                      const char* blockName) {
  const std::string prefix = blockName;
  // The block is optional in the layout but needed once the device has this input, so its absence
  // is reported before any field of the input changes.
  const cfg_inputs& fixed = required(block, prefix, "the device has a " + prefix + " input");
  input.setInputTypeIndex(dsp_image::readByte(from.image, prefix + ".type", fixed.type));
  input.lte.value = dsp_image::readByte(from.image, prefix + ".lte", fixed.lte);
  input.thres.value = readThreshold(from, fixed.thres, prefix + ".thres", 0, "read by the " + prefix + " input");
  input.att.value = dsp_image::readByte(from.image, prefix + ".atten", fixed.atten);
  // Only the value 1 means that remote supply is on; any other byte reads as off.
  input.dc.value = dsp_image::readByte(from.image, prefix + ".remsupp", fixed.remsupp) == 1;
}

// The supported input whose name holds `name`, or nothing.
Input* supportedInput(OrvDeviceDsp& model, std::string_view name) {
  const std::int64_t position = model.getInputIndexFromName(name);
  // 255 is the "not found" answer of the name lookup and must be caught before the position is
  // used as an index.
  if (position == 255) return nullptr;
  Input& input = model.inputs[static_cast<std::size_t>(position)];
  return input.support ? &input : nullptr;
}

}  // namespace

void encodeInputs(const OrvDeviceDsp& model, const Encoding& to) {
  const cfg_inputs& blocks = to.layout.inputs;
  for (std::int64_t k = 0; k < blocks.nelements; ++k) {
    // More blocks than model inputs is logged and ends the loop, leaving the remaining blocks
    // untouched. The decoder is stricter and checks the count before it starts.
    if (k >= static_cast<std::int64_t>(model.inputs.size())) {
      logError("something went wrong with input " + std::to_string(k), kTag);
      // With 8 blocks and 6 inputs, k is 6 and the message names blocks 6 to 7. If only the last
      // block has no input, the message above already says it all.
      if (blocks.nelements - 1 > k) {
        logError("input blocks " + std::to_string(k) + " to " + std::to_string(blocks.nelements - 1) +
                     " have no input in the model",
                 kTag);
      }
      break;
    }
    // The catch sits inside the loop, so a failing block is logged and the next ones are still
    // encoded. The pairs are built before the first write, so an offset missing from the layout
    // leaves that block unchanged.
    try {
      const std::int64_t b = dsp_image::blockBase("inputs.nbytes", k, blocks.nbytes);
      const auto pairs = inputPairs(blocks, model.inputs[static_cast<std::size_t>(k)], to.caps.globalThreshold, "inputs");
      logInfo("input " + std::to_string(k) + ": " + bytesToText(writePairs(to.image, pairs, to.end, b, "inputs")),
              kTag);
    } catch (const DecodeError&) {
      logError("something went wrong with input " + std::to_string(k), kTag);
    }
  }
}

void decodeInputs(OrvDeviceDsp& model, const Decoding& from) {
  const cfg_inputs& blocks = from.layout.inputs;
  // The loop indexes the model's inputs by block number, so the count has to be checked first.
  checkBlockCount("inputs.nelements", blocks.nelements, model.inputs.size(), "inputs");
  for (std::int64_t k = 0; k < blocks.nelements; ++k) {
    Input& input = model.inputs[static_cast<std::size_t>(k)];
    // An unsupported input keeps its model values, although the encoder does write its block.
    if (!input.support) continue;
    const std::int64_t b = dsp_image::blockBase("inputs.nbytes", k, blocks.nbytes);
    input.setInputTypeIndex(dsp_image::readByte(from.image, "inputs.type", blocks.type, b));
    input.lte.value = dsp_image::readByte(from.image, "inputs.lte", blocks.lte, b);
    input.att.value = dsp_image::readByte(from.image, "inputs.atten", blocks.atten, b);
    input.dc.value = dsp_image::readByte(from.image, "inputs.remsupp", blocks.remsupp, b) == 1;
    // For layouts with a global threshold this ignores the block and reads the shared byte, so the
    // value is the same for all inputs.
    input.thres.value = readThreshold(from, blocks.thres, "inputs.thres", b, from.layout.name);
    logInfo("input " + std::to_string(k) + " " + inputText(input), kTag);
  }
}

void encodeFixedInputs(const OrvDeviceDsp& model, const Encoding& to) {
  const cfg_version& layout = to.layout;
  // Writes one named input at its fixed place. The offsets in these blocks are used with base 0,
  // since no block number is involved. A DecodeError is turned into the given warning, so one
  // input failing does not keep the others from being written.
  const auto fixedInput = [&](const char* name, const std::optional<cfg_inputs>& block, const char* prefix,
                              const char* failure) {
    const std::int64_t position = model.getInputIndexFromName(name);
    // A model without this input is a normal case and passes without a warning.
    if (position == 255) return;
    try {
      const Input& input = model.inputs[static_cast<std::size_t>(position)];
      if (!block) throw DecodeError(std::string(prefix) + ": missing from the layout");
      const auto pairs = inputPairs(*block, input, to.caps.globalThreshold, prefix);
      logInfo(std::string(name) + ": " + bytesToText(writePairs(to.image, pairs, to.end, 0, prefix)), kTag);
      // The string_view makes this a comparison of the text; comparing two char pointers would
      // compare addresses.
      if (std::string_view(name) == "DAB") {
        // The DAB block is already written at this point, so a missing switch costs only the
        // switch byte and brings the "no dab" warning.
        if (to.caps.dabSwitchRequired) {
          if (!layout.usedDAB) throw DecodeError("usedDAB: missing from the layout");
          if (!input.switchdab) throw DecodeError("switchdab: the DAB input has none");
        }
        // The decoder reads the switch in every layout: write it wherever the
        // layout has its byte, or a read-write cycle would turn DAB off.
        if (layout.usedDAB && input.switchdab) {
          dsp_image::writeByte(to.image, "usedDAB", *layout.usedDAB, input.switchdab->value ? 1 : 0);
        }
      }
    } catch (const DecodeError&) {
      logWarning(failure, kTag);
    }
  };
  // The FM block is not optional in the layout. It converts to a filled optional here, so the
  // missing-block error cannot arise for FM.
  fixedInput("FM", layout.bifm, "bifm", "no fm");
  fixedInput("AUX", layout.aux, "aux", "no aux");
  fixedInput("DAB", layout.dab, "dab", "no dab");
}

void decodeFixedInputs(OrvDeviceDsp& model, const Decoding& from) {
  const cfg_version& layout = from.layout;
  // FM: its own block, always present in the layout.
  if (Input* fm = supportedInput(model, "FM")) {
    fm->setInputTypeIndex(dsp_image::readByte(from.image, "bifm.type", layout.bifm.type));
    fm->lte.value = dsp_image::readByte(from.image, "bifm.lte", layout.bifm.lte);
    fm->thres.value = readThreshold(from, layout.bifm.thres, "bifm.thres", 0, layout.name);
    fm->att.value = dsp_image::readByte(from.image, "bifm.atten", layout.bifm.atten);
    fm->dc.value = dsp_image::readByte(from.image, "bifm.remsupp", layout.bifm.remsupp) == 1;
    logInfo("FM " + inputText(*fm), kTag);
  }
  if (Input* dab = supportedInput(model, "DAB")) {
    // The switch offset is demanded before the block is decoded and even if the input has no
    // switch of its own, so a layout without it fails before the DAB input is changed.
    const std::int64_t usedDAB = required(layout.usedDAB, "usedDAB", "the device has a DAB input");
    decodeFixedBlock(from, *dab, layout.dab, "dab");
    // Only the value 1 switches DAB on. An input without the switch setting leaves the byte
    // unread.
    if (dab->switchdab) dab->switchdab->value = dsp_image::readByte(from.image, "usedDAB", usedDAB) == 1;
    logInfo("DAB " + inputText(*dab), kTag);
  }
  if (Input* aux = supportedInput(model, "AUX")) {
    decodeFixedBlock(from, *aux, layout.aux, "aux");
    logInfo("AUX " + inputText(*aux), kTag);
  }
}

}  // namespace codec
