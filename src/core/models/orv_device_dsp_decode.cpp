// Memory image → model. Every position comes from the layout; every access is
// bounds-checked and the first fault stops the decode with a DecodeError.

#include <algorithm>
#include <string>

#include "models/dsp_image.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/layout_capabilities.h"

namespace {

// Fills an existing model from a memory image: identity first, then numbered inputs, the FM, DAB
// and AUX inputs, outputs, extras and slots. The layout's name selects capabilities, which decide
// where thresholds are read and how a slot's frequencies and width are coded. Values go straight
// into the model as they are read, so a fault midway leaves the earlier areas already changed. The
// extras come after the inputs because their threshold is computed from the input types and
// thresholds just read. The two password readers share the two-byte helper but leave the model
// alone.
constexpr std::string_view kTag = "orv_device_dsp";
constexpr std::int64_t kNoPassword = 100000;  // outside 16 bits: never equals a password

using Bytes = std::span<const std::uint8_t>;

// Unwraps an optional layout field or stops the decode with the field's name and the reason it was
// needed. The result is a reference into the optional passed in, so it holds only as long as the
// layout does.
template <class T>
const T& required(const std::optional<T>& value, std::string_view field, const std::string& why) {
  if (!value) dsp_image::fail(field, "missing from the layout (" + why + ")");
  return *value;
}

// image[L[0]] + 256 × image[L[1]]: only the first two offsets count here.
std::int64_t twoBytes(Bytes image, std::string_view field, const std::vector<std::int64_t>& offsets) {
  // A longer list passes, a shorter one must stop here because offsets[1] is read next.
  if (offsets.size() < 2) {
    dsp_image::fail(field, "needs two offsets, has " + std::to_string(offsets.size()));
  }
  // Low byte first: bytes 57 and 48 give 57 + 256 × 48 = 12345. The result lies between 0 and
  // 65535.
  return dsp_image::readByte(image, field, offsets[0]) + 256 * dsp_image::readByte(image, field, offsets[1]);
}

// Guards the loops that index a model vector by block number, so it has to run before them. A
// layout with fewer blocks than the model passes, and the surplus model entries keep their values.
void checkBlockCount(std::string_view field, std::int64_t nelements, std::size_t modelCount, const char* what) {
  // Compared as signed numbers: a negative count passes, and the loop that follows then runs zero
  // times.
  if (nelements > static_cast<std::int64_t>(modelCount)) {
    dsp_image::fail(field, "the layout has " + std::to_string(nelements) + " blocks, the model only " +
                               std::to_string(modelCount) + " " + what);
  }
}

// Latin-1 byte → UTF-8, so any bar code byte stays one character.
void appendCodePoint(std::string& text, std::uint8_t code) {
  // Codes below 0x80 are the same single byte in UTF-8; the others take two. 0xE9 becomes 0xC0 | 3
  // = 0xC3 and 0x80 | 0x29 = 0xA9.
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One log line per input; the DAB switch shows up only for an input that carries one.
std::string inputText(const Input& input) {
  return input.name + ": type=" + toString(input.type) + " lte=" + std::to_string(input.lte.value) +
         " thres=" + std::to_string(input.thres.value) + " att=" + std::to_string(input.att.value) +
         " dc=" + (input.dc.value ? "true" : "false") +
         (input.switchdab ? std::string(" switchdab=") + (input.switchdab->value ? "true" : "false") : "");
}

// Log text of the slot as the model holds it after decoding, so a disabled channel-index slot
// shows index 0 and not the 255 from the image.
std::string slotText(std::int64_t k, const Slot& slot) {
  std::string text = "Slot " + std::to_string(k) + ": enable=" + (slot.enable ? "true" : "false") +
                     " input=" + std::to_string(slot.inNum) + " in=" + std::to_string(slot.inIndex) +
                     " out=" + std::to_string(slot.outIndex) + " band=" + std::to_string(slot.bandIndex);
  // The shifts are optional in the model, so they must be tested before they are read.
  if (slot.flags) {
    text += " bwshift=" + std::to_string(slot.flags->bwshift.value) +
            " fshift=" + std::to_string(slot.flags->fshift.value) +
            " levshift=" + std::to_string(slot.flags->levshift.value);
  }
  return text;
}

// The DAB and AUX inputs: a fixed block; the threshold where the encoder puts
// it (the block's own byte, or the global one in "versione5").
void decodeFixedInput(Bytes image, const cfg_version& layout, Input& input, const std::optional<cfg_inputs>& block,
                      const char* blockName, bool globalThreshold) {
  // The name doubles as the prefix of the field names in fault messages, such as "dab.lte".
  const std::string prefix = blockName;
  // The caller has already found that the device supports this input, so a layout without its
  // block is a fault here and not something to skip.
  const cfg_inputs& fixed = required(block, prefix, "the device has a " + std::string(blockName) + " input");
  input.setInputTypeIndex(dsp_image::readByte(image, prefix + ".type", fixed.type));
  input.lte.value = dsp_image::readByte(image, prefix + ".lte", fixed.lte);
  // With a global threshold the block's own threshold offset is not consulted and may be missing;
  // without one it is gthres that may be missing.
  if (globalThreshold) {
    input.thres.value =
        dsp_image::readByte(image, "gthres", required(layout.gthres, "gthres", "read by the " + prefix + " input"));
  } else {
    input.thres.value =
        dsp_image::readByte(image, prefix + ".thres", required(fixed.thres, prefix + ".thres", layout.name));
  }
  input.att.value = dsp_image::readByte(image, prefix + ".atten", fixed.atten);
  // Just the value 1 switches the supply on; 0, 2 or 255 all read as off.
  input.dc.value = dsp_image::readByte(image, prefix + ".remsupp", fixed.remsupp) == 1;
}

}  // namespace

// Expects inputs, outputs and slots to have their final sizes already: decoding changes entries
// but adds none. There is no rollback, so a caller that needs the old state after a DecodeError
// must keep a copy.
void OrvDeviceDsp::fromBufferToDevice(std::span<const std::uint8_t> image, const cfg_version& layout,
                                      const Plan& plan) {
  // Built once and handed to every slot below that turns a frequency back into a channel index.
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  const LayoutCapabilities caps = layoutCapabilities(layout.name);

  logNewLib(newLib.support ? "fromBufferToDevice -> NEW LIB SUPPORTED" : "fromBufferToDevice -> NEW LIB NOT SUPPORTED",
            kTag);
  if (caps.known) {
    logInfo(layoutLogLine(caps), kTag);
  } else {
    // An unknown layout is logged but does not end the decode, unlike in the encoder and the
    // password readers; the branches below then follow whatever the capabilities say.
    logError(layoutLogLine(caps), kTag);
  }
  logInfo("OrvDeviceDsp.fromBufferToDevice <" + std::to_string(image.size()) + " bytes>:", kTag);

  // Identity.
  info.hw = dsp_image::readByte(image, "relHW", layout.relHW);
  info.fw = dsp_image::readByte(image, "relFW", layout.relFW);
  info.serial = twoBytes(image, "serialNbr", layout.serialNbr);
  info.psw_gbl = twoBytes(image, "pswGlobal", layout.pswGlobal);
  info.psw_usr = twoBytes(image, "pswUser", layout.pswUser);
  // The passwords are masked on purpose in this line; keep them out of any new log text too.
  logInfo("hw=" + std::to_string(info.hw) + " fw=" + std::to_string(info.fw) +
              " serial=" + std::to_string(info.serial) + " psw_gbl=*** psw_usr=***",
          kTag);
  // Only reported: the values stay in the model and decoding goes on.
  if (info.hw < 10 || info.fw < 10) logError("HW or FW error", kTag);
  // A layout without a bar code is accepted, and info.barcode then keeps the text it had.
  if (!layout.barcode) {
    logWarning("barcode not present", kTag);
  } else {
    std::string text;
    std::vector<std::uint8_t> raw;
    for (std::int64_t i = 0; i < layout.barcode->nbytes; ++i) {
      // The start offset stays fixed and i is passed as the base, so each step reads one place
      // further on.
      const std::uint8_t code = dsp_image::readByte(image, "barcode", layout.barcode->start, i);
      raw.push_back(code);
      // A zero byte becomes a space, which keeps one character per place: 'A', 'B', 0, 0 gives
      // "AB" followed by two spaces. The raw list keeps the zeros for the log.
      appendCodePoint(text, code == 0 ? ' ' : code);
    }
    info.barcode = text;
    logInfo("BARCODE: <" + text + ">", kTag);
    logInfo("BARCODE RAW: " + bytesToText(raw), kTag);
  }

  // Numbered inputs.
  checkBlockCount("inputs.nelements", layout.inputs.nelements, inputs.size(), "inputs");
  for (std::int64_t k = 0; k < layout.inputs.nelements; ++k) {
    Input& input = inputs[static_cast<std::size_t>(k)];
    // An unsupported input keeps its model values, and faults in its block go unnoticed because
    // the block is not read.
    if (!input.support) continue;
    // One set of offsets in the layout serves all the blocks; b is what moves each read to block
    // k.
    const std::int64_t b = dsp_image::blockBase("inputs.nbytes", k, layout.inputs.nbytes);
    input.setInputTypeIndex(dsp_image::readByte(image, "inputs.type", layout.inputs.type, b));
    input.lte.value = dsp_image::readByte(image, "inputs.lte", layout.inputs.lte, b);
    input.att.value = dsp_image::readByte(image, "inputs.atten", layout.inputs.atten, b);
    input.dc.value = dsp_image::readByte(image, "inputs.remsupp", layout.inputs.remsupp, b) == 1;
    // In global-threshold layouts every supported input gets the same gthres byte; otherwise each
    // has its own threshold in its block.
    if (caps.globalThreshold) {
      input.thres.value = dsp_image::readByte(image, "gthres", required(layout.gthres, "gthres", layout.name));
    } else {
      input.thres.value = dsp_image::readByte(
          image, "inputs.thres", required(layout.inputs.thres, "inputs.thres", layout.name), b);
    }
    logInfo("input " + std::to_string(k) + " " + inputText(input), kTag);
  }

  // FM input: its own block at fixed offsets.
  const std::int64_t fm = getInputIndexFromName("FM");
  // 255 is the answer for a name the model does not have, so it must be ruled out before the index
  // is used.
  if (fm != 255 && inputs[static_cast<std::size_t>(fm)].support) {
    Input& input = inputs[static_cast<std::size_t>(fm)];
    input.setInputTypeIndex(dsp_image::readByte(image, "bifm.type", layout.bifm.type));
    input.lte.value = dsp_image::readByte(image, "bifm.lte", layout.bifm.lte);
    if (caps.globalThreshold) {
      input.thres.value = dsp_image::readByte(image, "gthres", required(layout.gthres, "gthres", layout.name));
    } else {
      input.thres.value =
          dsp_image::readByte(image, "bifm.thres", required(layout.bifm.thres, "bifm.thres", layout.name));
    }
    input.att.value = dsp_image::readByte(image, "bifm.atten", layout.bifm.atten);
    input.dc.value = dsp_image::readByte(image, "bifm.remsupp", layout.bifm.remsupp) == 1;
    logInfo("FM " + inputText(input), kTag);
  }

  // DAB input, with its pass switch.
  const std::int64_t dabInput = getInputIndexFromName("DAB");
  if (dabInput != 255 && inputs[static_cast<std::size_t>(dabInput)].support) {
    Input& input = inputs[static_cast<std::size_t>(dabInput)];
    // Checked before the block is read: a device with a DAB input needs the switch offset in its
    // layout even if the model's input carries no switch.
    const std::int64_t usedDAB = required(layout.usedDAB, "usedDAB", "the device has a DAB input");
    decodeFixedInput(image, layout, input, layout.dab, "dab", caps.globalThreshold);
    if (input.switchdab) input.switchdab->value = dsp_image::readByte(image, "usedDAB", usedDAB) == 1;
    logInfo("DAB " + inputText(input), kTag);
  }

  // AUX input.
  const std::int64_t aux = getInputIndexFromName("AUX");
  if (aux != 255 && inputs[static_cast<std::size_t>(aux)].support) {
    Input& input = inputs[static_cast<std::size_t>(aux)];
    // Same path as DAB but without a pass switch, so the layout needs no further byte for it.
    decodeFixedInput(image, layout, input, layout.aux, "aux", caps.globalThreshold);
    logInfo("AUX " + inputText(input), kTag);
  }

  // Outputs.
  checkBlockCount("output.nelements", layout.output.nelements, outputs.size(), "outputs");
  // Outputs have no support test: each block the layout lists is read into the output of the same
  // number.
  for (std::int64_t k = 0; k < layout.output.nelements; ++k) {
    Output& output = outputs[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("output.nbytes", k, layout.output.nbytes);
    output.att.value = dsp_image::readByte(image, "output.interstage", layout.output.interstage, b);
    output.slope.value = dsp_image::readByte(image, "output.slope", layout.output.slope, b);
    output.attvhf.value = dsp_image::readByte(image, "output.attenvhf", layout.output.attenvhf, b);
    logInfo("output " + std::to_string(k) + ": att=" + std::to_string(output.att.value) +
                " slope=" + std::to_string(output.slope.value) + " attvhf=" + std::to_string(output.attvhf.value),
            kTag);
  }

  // Extras.
  if (layout.chplan) {
    extras.plans.value = dsp_image::readByte(image, "chplan", *layout.chplan);
  } else {
    logWarning("chplan not present", kTag);
  }
  extras.monitor.value = dsp_image::readByte(image, "monitor", layout.monitor) == 1;
  // The encoder writes 20 for fast and 29 otherwise; a byte other than 20 counts as not fast.
  extras.fastagc.value = dsp_image::readByte(image, "agcspeed", layout.agcspeed) == 20;
  extras.autotuning.value = dsp_image::readByte(image, "tuningmode", layout.tuningmode);
  extras.fir.value = dsp_image::readByte(image, "filtershape", layout.filtershape);
  // Starts at the largest byte value and takes the smallest threshold among supported inputs that
  // are not of type BAND. Thresholds 40 and 25 plus a BAND input at 10 give 25; with no matching
  // input it stays 255.
  std::int64_t lowest = 255;
  for (const Input& input : inputs) {
    if (input.support && input.type != InputType::BAND) lowest = std::min(lowest, input.thres.value);
  }
  extras.threshold.value = lowest;
  logInfo("extras: plan=" + std::to_string(extras.plans.value) +
              " monitor=" + (extras.monitor.value ? "true" : "false") +
              " fastagc=" + (extras.fastagc.value ? "true" : "false") +
              " autotuning=" + std::to_string(extras.autotuning.value) + " fir=" + std::to_string(extras.fir.value) +
              " threshold=" + std::to_string(extras.threshold.value),
          kTag);
  // The layout must offer the voltage and the device must support it before dc1224 is demanded.
  // The warning concerns the layout alone; an unsupported device is passed over silently.
  if (caps.remoteSupplyVoltage) {
    if (extras.remoteDC.support) {
      extras.remoteDC.value =
          dsp_image::readByte(image, "dc1224", required(layout.dc1224, "dc1224", layout.name + " with remote supply"));
    }
  } else {
    logWarning("remoteDC_1224 not present", kTag);
  }

  // Slots.
  const cfg_css& css = layout.css;
  checkBlockCount("css.nelements", css.nelements, slots.size(), "slots");
  for (std::int64_t k = 0; k < css.nelements; ++k) {
    Slot& slot = slots[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("css.nbytes", k, css.nbytes);
    // Read before anything in the slot is changed, so the skip below really leaves it untouched. A
    // byte is not negative, so the upper limit is the only one to test.
    const std::int64_t n = dsp_image::readByte(image, "css.inputNbr", css.inputNbr, b);
    // An input number the model does not have leaves the slot as it was.
    if (n >= static_cast<std::int64_t>(inputs.size())) continue;
    slot.inNum = n;
    // Codings with an enable byte take the flag from it. With channelIndex coding the flag is
    // settled further down by the stored indexes, whatever was set here.
    if (caps.slotEnableByte()) {
      slot.enable = dsp_image::readByte(image, "css.enabled", css.enabled, b) == 1;
    } else if (caps.slotCoding == SlotCoding::none) {
      logInfo("Slot " + std::to_string(k) + ": <enable> value not managed", kTag);
    }
    // Frequencies are 32-bit and the width is a signed 16-bit number, all in kHz. The plan and the
    // lookup table turn them into indexes.
    if (caps.slotCoding == SlotCoding::kHzNarrowWidth) {
      const std::int32_t inFreq = dsp_image::readInt32(image, "css.inputFreq", css.inputFreq, b);
      const std::int32_t outFreq = dsp_image::readInt32(image, "css.outputFreq", css.outputFreq, b);
      const std::int16_t bw = dsp_image::readInt16(image, "css.bandwidth", css.bandwidth, b);
      // Cleared before the two conversions so that no band index from an earlier decode is left
      // over.
      slot.bandIndex = 0;
      slot.setFreqInputIndex(plan, table, inFreq, bw, slotAvailableBands);
      slot.setFreqOutputIndex(plan, table, outFreq, bw, slotAvailableBands);
    } else if (caps.slotCoding == SlotCoding::channelIndex) {
      // Only the first offset of each list is used in this coding, and an empty list has none to
      // read.
      if (css.inputFreq.empty()) dsp_image::fail("css.inputFreq", "empty offset list");
      if (css.outputFreq.empty()) dsp_image::fail("css.outputFreq", "empty offset list");
      if (css.bandwidth.empty()) dsp_image::fail("css.bandwidth", "empty offset list");
      slot.inIndex = dsp_image::readByte(image, "css.inputFreq", css.inputFreq[0], b);
      // 255 marks a switched-off slot. The model gets index 0 in its place, so later code that
      // looks the index up does not meet 255.
      if (slot.inIndex == 255) {
        slot.enable = false;
        slot.inIndex = 0;
      } else {
        slot.enable = true;
      }
      slot.outIndex = dsp_image::readByte(image, "css.outputFreq", css.outputFreq[0], b);
      // This can turn the slot off but not on: it is enabled only if both bytes differ from 255.
      // Input 255 with output 12 gives a disabled slot with indexes 0 and 12.
      if (slot.outIndex == 255) {
        slot.enable = false;
        slot.outIndex = 0;
      }
      // The band index sits in the low four bits: 0x13 gives 3.
      slot.bandIndex = dsp_image::readByte(image, "css.bandwidth", css.bandwidth[0], b) & 0x0F;
      if (newLib.support) slot.bandIndex = 0;
    } else if (caps.slotCoding == SlotCoding::kHzWithShifts) {
      // Stored less the frequency offset, as the encoder writes it.
      const std::int64_t bw =
          static_cast<std::int64_t>(dsp_image::readInt32(image, "css.bandwidth", css.bandwidth, b)) +
          freqOffset.value_or(0);
      // The width above is summed in 64 bits, so adding the offset to a 32-bit value near its
      // limit does not wrap. A model without an offset counts it as 0.
      slot.bandIndex = 0;
      const std::int32_t inFreq = dsp_image::readInt32(image, "css.inputFreq", css.inputFreq, b);
      logInfo("freq=" + std::to_string(inFreq) +
                  " buffer: " + bytesToText(dsp_image::readSpan(image, "css.inputFreq", css.inputFreq, b)),
              kTag);
      slot.setFreqInputIndex(plan, table, inFreq, bw, slotAvailableBands);
      const std::int32_t outFreq = dsp_image::readInt32(image, "css.outputFreq", css.outputFreq, b);
      slot.setFreqOutputIndex(plan, table, outFreq, bw, slotAvailableBands);
      // The layout needs flag offsets only when the slot has flags to fill.
      if (slot.flags) {
        const auto& flagOffsets = required(css.flags, "css.flags", layout.name + " slot with shift flags");
        if (flagOffsets.size() < 2) {
          dsp_image::fail("css.flags", "needs two offsets, has " + std::to_string(flagOffsets.size()));
        }
        // The two bytes form one word: bits 0-3 are levshift, 4-6 bwshift, 7-10 fshift, and higher
        // bits are ignored. Bytes 0xB5 and 0x04 give 1205, which splits into levshift 5, bwshift 3
        // and fshift 9. The encoder must keep the same split.
        const std::int64_t w = dsp_image::readByte(image, "css.flags", flagOffsets[0], b) +
                               256 * dsp_image::readByte(image, "css.flags", flagOffsets[1], b);
        slot.flags->levshift.value = w & 0x0F;
        slot.flags->bwshift.value = (w >> 4) & 0x07;
        slot.flags->fshift.value = (w >> 7) & 0x0F;
      }
    } else {
      // In this case the input number has still been taken over, while the indexes keep their old
      // values.
      logInfo("Slot " + std::to_string(k) + ": <inputFreq>,<outputFreq>,<bandwidth> not managed", kTag);
    }
    logInfo(slotText(k, slot), kTag);
  }
}

namespace {

// An empty image or an unknown layout yields the value no password can equal, so a comparison
// fails without an exception. A known layout with too few offsets, or with one outside the image,
// still throws.
std::int64_t passwordOnly(const cfg_version& layout, std::span<const std::uint8_t> image,
                          const std::vector<std::int64_t>& offsets, std::string_view field) {
  if (image.empty()) return kNoPassword;
  const LayoutCapabilities caps = layoutCapabilities(layout.name);
  if (!caps.known) {
    logError(layoutLogLine(caps), kTag);
    return kNoPassword;
  }
  return twoBytes(image, field, offsets);
}

}  // namespace

// Reads the user password alone, so it can be compared before the whole image is decoded into the
// model.
std::int64_t OrvDeviceDsp::getPswUsrOnly(const cfg_version& layout, std::span<const std::uint8_t> image) {
  return passwordOnly(layout, image, layout.pswUser, "pswUser");
}

// Same path as the user password, with the global password's offsets.
std::int64_t OrvDeviceDsp::getPswGblOnly(const cfg_version& layout, std::span<const std::uint8_t> image) {
  return passwordOnly(layout, image, layout.pswGlobal, "pswGlobal");
}
