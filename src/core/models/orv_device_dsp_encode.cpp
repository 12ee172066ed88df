// Model → memory image. Positions come from the layout; channel indexes become
// frequencies through the plan. Faults in the optional parts (device id, bar
// code, single extras, one input, the FM/AUX/DAB blocks) are logged and
// skipped; any other fault stops the encode with a DecodeError.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "models/dsp_image.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/layout_capabilities.h"

namespace {

// Builds a new zero-filled image of the layout's size and writes the model into it: identity,
// inputs, outputs, extras, then slots, with the closing byte last. Inputs are first turned into
// lists of offset and value, which one routine writes; slots are written in one of three codings
// chosen by the layout's name. The codings mirror those of the decoder, so a change to a marker
// value, a bit position or the frequency offset has to be made on both sides. Bytes that no step
// reaches stay 0.
constexpr std::string_view kTag = "orv_device_dsp";
// Far above any device memory: an `end` beyond it is a broken layout, not a
// request for gigabytes.
constexpr std::int64_t kLargestEnd = 0xFFFF;
// Needs 20 bits, so it does not fit a two-byte field.
constexpr std::int64_t kAgcPowerConstant = 0xF2000;

// A frequency or bandwidth in kHz, truncated; a value no integer holds is a fault.
std::int64_t truncatedKHz(double mhz, std::string_view field) {
  // Cuts towards zero and does not round: 87.5006 MHz gives 87500 kHz.
  const double khz = std::trunc(mhz * 1000.0);
  // Must come before the cast, because converting a double that the integer type cannot hold is
  // undefined in C++. The limits lie just inside the 64-bit range, and NaN and infinity are caught
  // by the first test.
  if (!std::isfinite(khz) || khz < -9.0e18 || khz > 9.0e18) {
    dsp_image::fail(field, "value out of range");
  }
  return static_cast<std::int64_t>(khz);
}

// Code points of a UTF-8 text; a byte that starts no valid sequence counts alone.
std::vector<std::int64_t> codePoints(const std::string& text) {
  // Undoes the decoder's Latin-1 to UTF-8 step: the bytes 0xC3 0xA9 give (3 << 6) | 0x29 = 0xE9,
  // the single byte the image held.
  std::vector<std::int64_t> codes;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::int64_t code = lead;
    // The lead byte tells the length of the sequence and supplies its top bits. Plain ASCII, stray
    // continuation bytes and 0xF8 upwards match no branch and stay single.
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      code = lead & 0x07;
    }
    // A sequence cut off by the end of the text is invalid; testing this first keeps the loop from
    // reading past the end.
    bool valid = length == 1 || i + length <= text.size();
    for (std::size_t j = 1; valid && j < length; ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Only the lead byte is consumed, so the bytes after it are examined again as possible starts.
    // That way the loop moves on by at least one byte each time.
    if (!valid) {
      length = 1;
      code = lead;
    }
    codes.push_back(code);
    i += length;
  }
  return codes;
}

// One byte to write. The field name is a borrowed pointer, here to string literals, and ends up in
// fault messages behind the block's prefix.
struct Pair {
  const char* field;
  std::int64_t offset;
  std::int64_t value;
};

// The offsets and values of one input, in the order the layout lists them.
std::vector<Pair> inputPairs(const cfg_inputs& block, const Input& input, bool globalThreshold,
                             const std::string& prefix) {
  const std::int64_t dc = input.dc.value ? 1 : 0;
  // Such layouts get neither an enabled nor a threshold byte per input; the common threshold is
  // written later with the extras.
  if (globalThreshold) {
    return {{"type", block.type, input.getInputTypeIndex()},
            {"lte", block.lte, input.lte.value},
            {"atten", block.atten, input.att.value},
            {"remsupp", block.remsupp, dc}};
  }
  // Both checks come before the list is built, so a missing offset is reported before any byte of
  // this input has been written.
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
    // The comparison uses the offset alone, without the block's base; the final position is
    // checked by the write itself.
    if (pair.offset >= end) continue;
    const std::string field = prefix + "." + pair.field;
    dsp_image::writeByte(image, field, pair.offset, pair.value, base);
    // Read back from the image, so the log shows the byte that was stored and not the model's
    // value.
    written.push_back(dsp_image::readByte(image, field, pair.offset, base));
  }
  return written;
}

// The bytes of a slot block for the log, clipped to the image.
std::vector<std::uint8_t> slotSpan(const DspImage& image, const cfg_css& css, std::int64_t base) {
  // The lowest offset among the enable, input number, frequency and width fields is taken as the
  // start of the block, since the layout may list them in any order.
  std::int64_t first = std::min(css.enabled, css.inputNbr);
  for (const auto* list : {&css.inputFreq, &css.outputFreq, &css.bandwidth}) {
    for (std::int64_t offset : *list) first = std::min(first, offset);
  }
  std::vector<std::uint8_t> span;
  std::int64_t from = 0;
  std::int64_t to = 0;
  // Too large a sum or a block without length gives an empty list: this is only for the log and
  // must not end the encode.
  if (__builtin_add_overflow(first, base, &from) || css.nbytes <= 0) return span;
  // An end that overflows is set to the maximum and then cut to the image size. Start 132 with 16
  // bytes in an image of 140 yields bytes 132 to 139.
  if (__builtin_add_overflow(from, css.nbytes, &to)) to = std::numeric_limits<std::int64_t>::max();
  to = std::min(to, static_cast<std::int64_t>(image.size()));
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to; ++i) span.push_back(image[static_cast<std::size_t>(i)]);
  return span;
}

}  // namespace

// An unknown layout returns DspImage{0} with no field written, so callers must not take every
// returned image for a complete one. Optional parts that fail leave a warning or error in the log
// and possibly a partly written area.
DspImage OrvDeviceDsp::fromDeviceToBuffer(const cfg_version& layout, const Plan& plan) {
  const LayoutCapabilities caps = layoutCapabilities(layout.name);
  if (!caps.known) {
    logError(layoutLogLine(caps), kTag);
    return DspImage{0};
  }
  logInfo(layoutLogLine(caps), kTag);
  // Has to precede the allocation: a negative end would turn into a huge unsigned size.
  if (layout.end < 0 || layout.end > kLargestEnd) {
    dsp_image::fail("end", std::to_string(layout.end) + " is not a usable last offset");
  }
  const std::int64_t end = layout.end;
  // The last offset is itself part of the image, hence the extra byte: an end of 99 makes 100
  // bytes.
  DspImage image(static_cast<std::size_t>(end + 1), 0);

  logInfo("OrvDeviceDsp.fromDeviceToBuffer: ", kTag);
  logNewLib(newLib.support ? "fromDeviceToBuffer -> NEW LIB SUPPORTED" : "fromDeviceToBuffer -> NEW LIB NOT SUPPORTED",
            kTag);

  // Framing and identity.
  dsp_image::writeByte(image, "start", layout.start, 121);
  try {
    // Thrown here just to reach the handler below, so a missing offset and a failed write end in
    // the same warning.
    if (!layout.model) throw DecodeError("model: missing from the layout");
    dsp_image::writeByte(image, "model", *layout.model, deviceId);
  } catch (const DecodeError&) {
    logWarning("model not preset", kTag);
  }
  dsp_image::writeByte(image, "relHW", layout.relHW, info.hw);
  dsp_image::writeByte(image, "relFW", layout.relFW, info.fw);
  // The image records the layout's own index, not a value from the model.
  dsp_image::writeByte(image, "cfgver", layout.cfgver, layout.index);
  dsp_image::writeNumber(image, "pswUser", layout.pswUser, info.psw_usr);
  // Masked here and below for the global password; the serial number is the only one of the three
  // logged in full.
  logInfo("pswUser: [***]", kTag);
  dsp_image::writeNumber(image, "pswGlobal", layout.pswGlobal, info.psw_gbl);
  logInfo("pswGlobal: [***]", kTag);
  dsp_image::writeNumber(image, "serialNbr", layout.serialNbr, info.serial);
  logInfo("Serial: " + bytesToText(dsp_image::readSpan(image, "serialNbr", layout.serialNbr)), kTag);
  try {
    if (!layout.barcode) throw DecodeError("barcode: missing from the layout");
    const std::vector<std::int64_t> codes = codePoints(info.barcode);
    // The last place of the field stays 0.
    for (std::int64_t i = 0; i + 1 < layout.barcode->nbytes; ++i) {
      // A short text ends the loop with the warning, but what was written stays: "AB" in a field
      // of 5 leaves 'A', 'B' and three zeros.
      if (i >= static_cast<std::int64_t>(codes.size())) throw DecodeError("barcode: shorter than its field");
      dsp_image::writeByte(image, "barcode", layout.barcode->start, codes[static_cast<std::size_t>(i)],
                           dsp_image::at("barcode", i));
    }
  } catch (const DecodeError&) {
    logWarning("barcode not preset", kTag);
  }

  // Numbered inputs: a fault stays inside its input.
  for (std::int64_t k = 0; k < layout.inputs.nelements; ++k) {
    // Surplus input blocks are logged and left at 0, whereas surplus output or slot blocks end the
    // encode.
    if (k >= static_cast<std::int64_t>(inputs.size())) {
      logError("something went wrong with input " + std::to_string(k), kTag);
      if (layout.inputs.nelements - 1 > k) {
        logError("input blocks " + std::to_string(k) + " to " + std::to_string(layout.inputs.nelements - 1) +
                     " have no input in the model",
                 kTag);
      }
      break;
    }
    try {
      const std::int64_t b = dsp_image::blockBase("inputs.nbytes", k, layout.inputs.nbytes);
      // Inputs without support are written too; in layouts with an enabled byte that byte is then
      // 0. The list is complete before the first write, but a fault during writing leaves the
      // earlier bytes in place.
      const auto pairs = inputPairs(layout.inputs, inputs[static_cast<std::size_t>(k)], caps.globalThreshold, "inputs");
      logInfo("input " + std::to_string(k) + ": " + bytesToText(writePairs(image, pairs, end, b, "inputs")), kTag);
    } catch (const DecodeError&) {
      logError("something went wrong with input " + std::to_string(k), kTag);
    }
  }

  // FM, AUX and DAB: fixed blocks, each on its own.
  const auto fixedInput = [&](const char* name, const std::optional<cfg_inputs>& block, const char* prefix,
                              const char* failure) {
    const std::int64_t position = getInputIndexFromName(name);
    // A model without this input is normal and passes without a log entry; the block stays 0.
    if (position == 255) return;
    try {
      Input& input = inputs[static_cast<std::size_t>(position)];
      if (!block) throw DecodeError(std::string(prefix) + ": missing from the layout");
      const auto pairs = inputPairs(*block, input, caps.globalThreshold, prefix);
      // The base is 0 because these blocks occur once and their offsets need no shifting.
      logInfo(std::string(name) + ": " + bytesToText(writePairs(image, pairs, end, 0, prefix)), kTag);
      if (std::string_view(name) == "DAB") {
        // Where the switch is required, a missing offset or model switch is reported as a failed
        // DAB input, although the block's own bytes have already been written by then.
        if (caps.dabSwitchRequired) {
          if (!layout.usedDAB) throw DecodeError("usedDAB: missing from the layout");
          if (!input.switchdab) throw DecodeError("switchdab: the DAB input has none");
        }
        // The decoder reads the switch in every layout: write it wherever the
        // layout has its byte, or a read-write cycle would turn DAB off.
        if (layout.usedDAB && input.switchdab) {
          dsp_image::writeByte(image, "usedDAB", *layout.usedDAB, input.switchdab->value ? 1 : 0);
        }
      }
    } catch (const DecodeError&) {
      logWarning(failure, kTag);
    }
  };
  // Unlike AUX and DAB, bifm is a plain member of the layout. It is wrapped in a temporary
  // optional for the call, so the test for a missing block does not fire for FM.
  fixedInput("FM", layout.bifm, "bifm", "no fm");
  fixedInput("AUX", layout.aux, "aux", "no aux");
  fixedInput("DAB", layout.dab, "dab", "no dab");

  // Outputs.
  if (layout.output.nelements > static_cast<std::int64_t>(outputs.size())) {
    dsp_image::fail("output.nelements", "the layout has " + std::to_string(layout.output.nelements) +
                                            " blocks, the model only " + std::to_string(outputs.size()) + " outputs");
  }
  for (std::int64_t k = 0; k < layout.output.nelements; ++k) {
    const Output& output = outputs[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("output.nbytes", k, layout.output.nbytes);
    dsp_image::writeByte(image, "output.interstage", layout.output.interstage, output.att.value, b);
    dsp_image::writeByte(image, "output.slope", layout.output.slope, output.slope.value, b);
    dsp_image::writeByte(image, "output.attenvhf", layout.output.attenvhf, output.attvhf.value, b);
  }

  // Extras.
  dsp_image::writeByte(image, "monitor", layout.monitor, extras.monitor.value ? 1 : 0);
  // The decoder compares with 20, so the value for slow may be anything else but the value for
  // fast may not.
  dsp_image::writeByte(image, "agcspeed", layout.agcspeed, extras.fastagc.value ? 20 : 29);
  dsp_image::writeByte(image, "tuningmode", layout.tuningmode, extras.autotuning.value);
  dsp_image::writeByte(image, "filtershape", layout.filtershape, extras.fir.value);
  std::vector<std::uint8_t> extrasSpan;
  // Each of the three optional extras has its own handler, so one that is missing does not keep
  // the next from being written.
  try {
    if (!layout.dc1224) throw DecodeError("dc1224: missing from the layout");
    dsp_image::writeByte(image, "dc1224", *layout.dc1224, extras.remoteDC.value);
    // Indexing without a check is possible because the write just before has already verified the
    // offset.
    extrasSpan.push_back(image[static_cast<std::size_t>(*layout.dc1224)]);
  } catch (const DecodeError&) {
    logWarning("dc1224 not present", kTag);
  }
  try {
    if (!layout.gthres) throw DecodeError("gthres: missing from the layout");
    if (inputs.empty()) throw DecodeError("gthres: the model has no input");
    // One byte stands for all inputs, and it comes from the first input, not from
    // extras.threshold. It is written wherever the layout has the offset, even if the inputs also
    // store their own thresholds.
    dsp_image::writeByte(image, "gthres", *layout.gthres, inputs.front().thres.value);
    extrasSpan.push_back(image[static_cast<std::size_t>(*layout.gthres)]);
  } catch (const DecodeError&) {
    logWarning("gthres not present", kTag);
  }
  try {
    if (!layout.chplan) throw DecodeError("chplan: missing from the layout");
    dsp_image::writeByte(image, "chplan", *layout.chplan, extras.plans.value);
    extrasSpan.push_back(image[static_cast<std::size_t>(*layout.chplan)]);
  } catch (const DecodeError&) {
    logWarning("chplan not present", kTag);
  }
  // These four offsets were verified by the writes at the top of the extras; a bad one would have
  // ended the encode there.
  for (std::int64_t offset : {layout.monitor, layout.agcspeed, layout.tuningmode, layout.filtershape}) {
    extrasSpan.push_back(image[static_cast<std::size_t>(offset)]);
  }
  logInfo("extras: " + bytesToText(extrasSpan), kTag);

  // Slots.
  const cfg_css& css = layout.css;
  // A slot fault ends the whole encode, unlike one in an input, so the caller gets no image with
  // slots left out.
  if (css.nelements > static_cast<std::int64_t>(slots.size())) {
    dsp_image::fail("css.nelements", "the layout has " + std::to_string(css.nelements) + " blocks, the model only " +
                                         std::to_string(slots.size()) + " slots");
  }
  for (std::int64_t k = 0; k < css.nelements; ++k) {
    const Slot& slot = slots[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("css.nbytes", k, css.nbytes);
    // An enable offset at or beyond the end is skipped without a fault; the input number is
    // written in any case.
    if (css.enabled < end) dsp_image::writeByte(image, "css.enabled", css.enabled, slot.enable ? 1 : 0, b);
    dsp_image::writeByte(image, "css.inputNbr", css.inputNbr, slot.inNum, b);

    // The slot's band width in kHz.
    const auto bandwidthKHz = [&] {
      // The band index counts from 0, so index 2 means three channels: with a step of 8 MHz that
      // is 24 MHz, or 24000 kHz.
      const double channels = static_cast<double>(slot.bandIndex) + 1.0;
      double mhz = 0;
      // The input index alone picks the band: below the DAB index VHF, above it UHF, and on it the
      // width between the two DAB edges. The output index plays no part.
      if (slot.inIndex < plan.dab.index) {
        mhz = static_cast<double>(plan.vhf.freqStep) * channels;
      } else if (slot.inIndex > plan.dab.index) {
        mhz = static_cast<double>(plan.uhf.freqStep) * channels;
      } else {
        if (plan.dab.values.size() < 2) dsp_image::fail("dab.values", "the plan needs two DAB edges");
        mhz = plan.dab.values[1] - plan.dab.values[0];
      }
      return truncatedKHz(mhz, "css.bandwidth");
    };

    if (caps.slotCoding == SlotCoding::kHzNarrowWidth) {
      // Applies to disabled slots as well: a number outside the model's inputs ends the encode.
      if (slot.inNum < 0 || slot.inNum >= static_cast<std::int64_t>(inputs.size())) {
        dsp_image::fail("css.inputNbr", "slot " + std::to_string(k) + " names input " + std::to_string(slot.inNum) +
                                            ", the model has " + std::to_string(inputs.size()));
      }
      // Band widths are 16 bits here: the DAB band's does not fit.
      if (slot.enable && (slot.inIndex == plan.dab.index || slot.outIndex == plan.dab.index)) {
        dsp_image::fail("css.bandwidth", "filter " + std::to_string(k + 1) + ": this layout cannot store a DAB filter");
      }
      // inIndex is already a lookup index: read it as it stands, like outIndex.
      const std::int64_t fin =
          truncatedKHz(Slot::getFrequencyMHz(plan, InputType::VHFUHF, slot.inIndex), "css.inputFreq");
      const std::int64_t fout =
          truncatedKHz(Slot::getFrequencyMHz(plan, InputType::VHFUHF, slot.outIndex), "css.outputFreq");
      dsp_image::writeNumber(image, "css.inputFreq", css.inputFreq, fin, b);
      dsp_image::writeNumber(image, "css.outputFreq", css.outputFreq, fout, b);
      dsp_image::writeNumber(image, "css.bandwidth", css.bandwidth, bandwidthKHz(), b);
    } else if (caps.slotCoding == SlotCoding::channelIndex) {
      if (css.inputFreq.empty()) dsp_image::fail("css.inputFreq", "empty offset list");
      if (css.outputFreq.empty()) dsp_image::fail("css.outputFreq", "empty offset list");
      if (css.bandwidth.empty()) dsp_image::fail("css.bandwidth", "empty offset list");
      // A disabled slot stores 255 in both places, the mark the decoder looks for. Its indexes are
      // not kept: after reading back they are 0.
      dsp_image::writeByte(image, "css.inputFreq", css.inputFreq[0], slot.enable ? slot.inIndex : 255, b);
      dsp_image::writeByte(image, "css.outputFreq", css.outputFreq[0], slot.enable ? slot.outIndex : 255, b);
      dsp_image::writeByte(image, "css.bandwidth", css.bandwidth[0], slot.bandIndex, b);
      // The three offsets must exist in the layout even when they lie beyond the end and nothing
      // is written to them.
      if (!css.agcPower || css.agcPower->empty()) dsp_image::fail("css.agcPower", "missing from the layout");
      if (!css.agcEnabled) dsp_image::fail("css.agcEnabled", "missing from the layout");
      if (!css.lowlevel) dsp_image::fail("css.lowlevel", "missing from the layout");
      // The first offset decides for the whole list whether the number is written.
      if (css.agcPower->front() < end) dsp_image::writeNumber(image, "css.agcPower", *css.agcPower, kAgcPowerConstant, b);
      if (*css.agcEnabled < end) dsp_image::writeByte(image, "css.agcEnabled", *css.agcEnabled, 1, b);
      if (*css.lowlevel < end) dsp_image::writeByte(image, "css.lowlevel", *css.lowlevel, 0, b);
    } else {
      // Every coding other than the two above comes here, so the offset, the slot's flags and
      // their two positions are demanded first, before any frequency of this slot is written.
      if (!freqOffset) dsp_image::fail("freqOffset", "a " + layout.name + " device needs it");
      if (!slot.flags) dsp_image::fail("slots.flags", "slot " + std::to_string(k) + " has no shift flags");
      if (!css.flags) dsp_image::fail("css.flags", "missing from the layout");
      if (css.flags->size() < 2) {
        dsp_image::fail("css.flags", "needs two offsets, has " + std::to_string(css.flags->size()));
      }
      if (!inputs.empty()) inputs.front().type = InputType::VHFUHF;
      const std::int64_t fin =
          truncatedKHz(Slot::getFrequencyMHz(plan, InputType::VHFUHF, slot.inIndex), "css.inputFreq");
      const std::int64_t fout =
          truncatedKHz(Slot::getFrequencyMHz(plan, InputType::VHFUHF, slot.outIndex), "css.outputFreq");
      dsp_image::writeNumber(image, "css.inputFreq", css.inputFreq, fin, b);
      dsp_image::writeNumber(image, "css.outputFreq", css.outputFreq, fout, b);
      std::int64_t bandwidth = 0;
      // The width is stored less the offset, and the decoder adds it again: 8000 kHz with an
      // offset of 200 is stored as 7800. The subtraction is checked because signed overflow is
      // undefined.
      if (__builtin_sub_overflow(bandwidthKHz(), *freqOffset, &bandwidth)) {
        dsp_image::fail("freqOffset", "bandwidth less " + std::to_string(*freqOffset) + " overflows");
      }
      dsp_image::writeNumber(image, "css.bandwidth", css.bandwidth, bandwidth, b);
      // Unsigned shifts: the masks keep the bits the device reads, whatever the values.
      const auto lev = static_cast<std::uint64_t>(slot.flags->levshift.value);
      const auto bw = static_cast<std::uint64_t>(slot.flags->bwshift.value);
      const auto fshift = static_cast<std::uint64_t>(slot.flags->fshift.value);
      // fshift straddles the two bytes: its lowest bit goes to bit 7 here, the other four to the
      // next byte. levshift 5, bwshift 3 and fshift 9 give 5 + 48 + 128 = 181 here and 9 >> 1 = 4
      // there.
      const std::uint64_t low = (lev & 0x0F) + ((bw << 4) & 0x70) + ((fshift << 7) & 0x80);
      const std::uint64_t high = (fshift >> 1) & 0x0F;
      dsp_image::writeByte(image, "css.flags", (*css.flags)[0], static_cast<std::int64_t>(low), b);
      dsp_image::writeByte(image, "css.flags", (*css.flags)[1], static_cast<std::int64_t>(high), b);
    }
    logInfo("slot " + std::to_string(k) + ": " + bytesToText(slotSpan(image, css, b)), kTag);
  }

  // Written last, so that it holds whatever an earlier field may have put at the final offset. It
  // repeats the value written at the start.
  image[static_cast<std::size_t>(end)] = 121;
  return image;
}
