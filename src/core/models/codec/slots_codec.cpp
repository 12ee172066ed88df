// The filter slots, in the layout's slot coding: frequencies in kHz with a
// 16-bit band width, one channel-index byte each, or frequencies in kHz with
// the width less the model's frequency offset and a word of shift settings.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace codec {

namespace {

// Written to each channel-index slot whose AGC power field begins before the end of the written
// area. The decoder does not read it back.
constexpr std::int64_t kAgcPowerConstant = 0xF2000;
// A channel-index slot switched off.
constexpr std::int64_t kNoChannel = 255;

// A frequency or bandwidth in kHz, truncated; a value no integer holds is a fault.
std::int64_t truncatedKHz(double mhz, std::string_view field) {
  // The fraction is cut off and not rounded: 0.0019 MHz gives 1 kHz.
  const double khz = std::trunc(mhz * 1000.0);
  // Converting a double that does not fit into an integer is undefined in C++. The bounds lie just
  // inside the 64-bit range, and the finite test catches NaN, which would pass both comparisons.
  if (!std::isfinite(khz) || khz < -9.0e18 || khz > 9.0e18) {
    dsp_image::fail(field, "value out of range");
  }
  return static_cast<std::int64_t>(khz);
}

// The slot's band width in kHz.
std::int64_t bandwidthKHz(const Slot& slot, const Plan& plan) {
  // The band index counts from 0, so index 0 means one channel. With a step of 8 MHz, band index 2
  // gives 3 channels, or 24000 kHz.
  const double channels = static_cast<double>(slot.bandIndex) + 1.0;
  double mhz = 0;
  // The lookup index runs through VHF, then the single DAB entry, then UHF, so comparing it with
  // the DAB index is enough to pick the channel step.
  if (slot.inIndex < plan.dab.index) {
    mhz = static_cast<double>(plan.vhf.freqStep) * channels;
  } else if (slot.inIndex > plan.dab.index) {
    mhz = static_cast<double>(plan.uhf.freqStep) * channels;
  } else {
    // The DAB width is the distance between the plan's two edges; the band index plays no part in
    // it.
    if (plan.dab.values.size() < 2) dsp_image::fail("dab.values", "the plan needs two DAB edges");
    mhz = plan.dab.values[1] - plan.dab.values[0];
  }
  return truncatedKHz(mhz, "css.bandwidth");
}

// Input and output frequencies in kHz; inIndex is already a lookup index:
// read it as it stands, like outIndex.
void writeFrequencies(const Encoding& to, const Slot& slot, std::int64_t b) {
  const cfg_css& css = to.layout.css;
  // Both frequencies are worked out before the first write, so a value out of range leaves neither
  // field half done. The type VHFUHF is passed whatever the slot's input is, because the index
  // counts through the whole table.
  const std::int64_t fin = truncatedKHz(Slot::getFrequencyMHz(to.plan, InputType::VHFUHF, slot.inIndex), "css.inputFreq");
  const std::int64_t fout =
      truncatedKHz(Slot::getFrequencyMHz(to.plan, InputType::VHFUHF, slot.outIndex), "css.outputFreq");
  dsp_image::writeNumber(to.image, "css.inputFreq", css.inputFreq, fin, b);
  dsp_image::writeNumber(to.image, "css.outputFreq", css.outputFreq, fout, b);
}

// This coding uses only the first offset of each list. Reading element 0 of an empty vector is
// undefined, so both the encoder and the decoder call this before they index.
void checkChannelIndexLists(const cfg_css& css) {
  if (css.inputFreq.empty()) dsp_image::fail("css.inputFreq", "empty offset list");
  if (css.outputFreq.empty()) dsp_image::fail("css.outputFreq", "empty offset list");
  if (css.bandwidth.empty()) dsp_image::fail("css.bandwidth", "empty offset list");
}

// The shift settings' two offsets in the slot block.
const std::vector<std::int64_t>& shiftOffsets(const cfg_version& layout) {
  const auto& offsets = required(layout.css.flags, "css.flags", layout.name + " slot with shift flags");
  // Callers read elements 0 and 1 of the returned list without a further test.
  if (offsets.size() < 2) dsp_image::fail("css.flags", "needs two offsets, has " + std::to_string(offsets.size()));
  return offsets;
}

void encodeNarrowWidth(const OrvDeviceDsp& model, const Encoding& to, const Slot& slot, std::int64_t k,
                       std::int64_t b) {
  // Valid input numbers run from 0 to the number of inputs less one. The message gives the slot
  // number counted from 0, while the DAB message below counts filters from 1.
  if (slot.inNum < 0 || slot.inNum >= static_cast<std::int64_t>(model.inputs.size())) {
    dsp_image::fail("css.inputNbr", "slot " + std::to_string(k) + " names input " + std::to_string(slot.inNum) +
                                        ", the model has " + std::to_string(model.inputs.size()));
  }
  // Band widths are 16 bits here: the DAB band's does not fit.
  if (slot.enable && (slot.inIndex == to.plan.dab.index || slot.outIndex == to.plan.dab.index)) {
    dsp_image::fail("css.bandwidth", "filter " + std::to_string(k + 1) + ": this layout cannot store a DAB filter");
  }
  writeFrequencies(to, slot, b);
  dsp_image::writeNumber(to.image, "css.bandwidth", to.layout.css.bandwidth, bandwidthKHz(slot, to.plan), b);
}

void decodeNarrowWidth(const OrvDeviceDsp& model, const Decoding& from, const std::vector<LookUpTableElement>& table,
                       Slot& slot, std::int64_t b) {
  const cfg_css& css = from.layout.css;
  const std::int32_t inFreq = dsp_image::readInt32(from.image, "css.inputFreq", css.inputFreq, b);
  const std::int32_t outFreq = dsp_image::readInt32(from.image, "css.outputFreq", css.outputFreq, b);
  // The width is read as a signed 16-bit number, the frequencies as 32-bit ones.
  const std::int16_t bw = dsp_image::readInt16(from.image, "css.bandwidth", css.bandwidth, b);
  // The band index is cleared before the two lookup calls, so no value from an earlier decode
  // carries over.
  slot.bandIndex = 0;
  slot.setFreqInputIndex(from.plan, table, inFreq, bw, model.slotAvailableBands);
  slot.setFreqOutputIndex(from.plan, table, outFreq, bw, model.slotAvailableBands);
}

void encodeChannelIndex(const Encoding& to, const Slot& slot, std::int64_t b) {
  const cfg_css& css = to.layout.css;
  checkChannelIndexLists(css);
  // A slot that is off stores 255 in both channel bytes, so its channels are lost: after decoding,
  // both indexes are 0.
  dsp_image::writeByte(to.image, "css.inputFreq", css.inputFreq[0], slot.enable ? slot.inIndex : kNoChannel, b);
  dsp_image::writeByte(to.image, "css.outputFreq", css.outputFreq[0], slot.enable ? slot.outIndex : kNoChannel, b);
  dsp_image::writeByte(to.image, "css.bandwidth", css.bandwidth[0], slot.bandIndex, b);
  // These three offsets must exist even if they lie past the end of the written area, since the
  // conditions below dereference them before comparing.
  if (!css.agcPower || css.agcPower->empty()) dsp_image::fail("css.agcPower", "missing from the layout");
  if (!css.agcEnabled) dsp_image::fail("css.agcEnabled", "missing from the layout");
  if (!css.lowlevel) dsp_image::fail("css.lowlevel", "missing from the layout");
  // The first offset of the list decides for the whole number: it is written completely or not at
  // all.
  if (css.agcPower->front() < to.end) dsp_image::writeNumber(to.image, "css.agcPower", *css.agcPower, kAgcPowerConstant, b);
  if (*css.agcEnabled < to.end) dsp_image::writeByte(to.image, "css.agcEnabled", *css.agcEnabled, 1, b);
  if (*css.lowlevel < to.end) dsp_image::writeByte(to.image, "css.lowlevel", *css.lowlevel, 0, b);
}

void decodeChannelIndex(const OrvDeviceDsp& model, const Decoding& from, Slot& slot, std::int64_t b) {
  const cfg_css& css = from.layout.css;
  checkChannelIndexLists(css);
  slot.inIndex = dsp_image::readByte(from.image, "css.inputFreq", css.inputFreq[0], b);
  // In this coding the channel bytes carry the on/off state. The input byte sets it either way and
  // the output byte can only clear it, so 255 in either one switches the slot off.
  if (slot.inIndex == kNoChannel) {
    slot.enable = false;
    // Index 0 replaces the marker, so 255 is not later taken for a place in the channel table.
    slot.inIndex = 0;
  } else {
    slot.enable = true;
  }
  slot.outIndex = dsp_image::readByte(from.image, "css.outputFreq", css.outputFreq[0], b);
  if (slot.outIndex == kNoChannel) {
    slot.enable = false;
    slot.outIndex = 0;
  }
  // Only the low four bits hold the band index: a byte of 0x23 gives 3.
  slot.bandIndex = dsp_image::readByte(from.image, "css.bandwidth", css.bandwidth[0], b) & 0x0F;
  // For these models the stored width is read but not used.
  if (model.newLib.support) slot.bandIndex = 0;
}

void encodeWithShifts(OrvDeviceDsp& model, const Encoding& to, const Slot& slot, std::int64_t k, std::int64_t b) {
  // The model's offset, the slot's flags and the layout's offsets are all checked before the
  // frequencies are written, so a missing one leaves these fields of the slot untouched.
  if (!model.freqOffset) dsp_image::fail("freqOffset", "a " + to.layout.name + " device needs it");
  if (!slot.flags) dsp_image::fail("slots.flags", "slot " + std::to_string(k) + " has no shift flags");
  if (!to.layout.css.flags) dsp_image::fail("css.flags", "missing from the layout");
  const auto& flagOffsets = shiftOffsets(to.layout);
  // This changes the model itself and not just the image, which is why the model is passed as
  // non-const. What encodeInputs writes as the type of input 0 therefore depends on which of the
  // two runs first.
  if (!model.inputs.empty()) model.inputs.front().type = InputType::VHFUHF;
  writeFrequencies(to, slot, b);
  std::int64_t bandwidth = 0;
  // The image holds the width less the model's offset: 8000 kHz with an offset of 100 is stored as
  // 7900. The builtin reports an overflow, where a plain signed subtraction would be undefined.
  if (__builtin_sub_overflow(bandwidthKHz(slot, to.plan), *model.freqOffset, &bandwidth)) {
    dsp_image::fail("freqOffset", "bandwidth less " + std::to_string(*model.freqOffset) + " overflows");
  }
  dsp_image::writeNumber(to.image, "css.bandwidth", to.layout.css.bandwidth, bandwidth, b);
  // Unsigned shifts: the masks keep the bits the device reads, whatever the values.
  const auto lev = static_cast<std::uint64_t>(slot.flags->levshift.value);
  const auto bw = static_cast<std::uint64_t>(slot.flags->bwshift.value);
  const auto fshift = static_cast<std::uint64_t>(slot.flags->fshift.value);
  // Level takes bits 0 to 3, width bits 4 to 6, and the frequency shift bits 7 to 10, across both
  // bytes. With level 3, width 2 and shift 5, low is 3 + 32 + 128 = 163 and high is 2.
  const std::uint64_t low = (lev & 0x0F) + ((bw << 4) & 0x70) + ((fshift << 7) & 0x80);
  const std::uint64_t high = (fshift >> 1) & 0x0F;
  dsp_image::writeByte(to.image, "css.flags", flagOffsets[0], static_cast<std::int64_t>(low), b);
  dsp_image::writeByte(to.image, "css.flags", flagOffsets[1], static_cast<std::int64_t>(high), b);
}

void decodeWithShifts(const OrvDeviceDsp& model, const Decoding& from, const std::vector<LookUpTableElement>& table,
                      Slot& slot, std::int64_t b) {
  const cfg_css& css = from.layout.css;
  // Stored less the frequency offset, as the encoder writes it.
  const std::int64_t bw = static_cast<std::int64_t>(dsp_image::readInt32(from.image, "css.bandwidth", css.bandwidth, b)) +
                          model.freqOffset.value_or(0);
  slot.bandIndex = 0;
  const std::int32_t inFreq = dsp_image::readInt32(from.image, "css.inputFreq", css.inputFreq, b);
  logInfo("freq=" + std::to_string(inFreq) +
              " buffer: " + bytesToText(dsp_image::readSpan(from.image, "css.inputFreq", css.inputFreq, b)),
          kTag);
  slot.setFreqInputIndex(from.plan, table, inFreq, bw, model.slotAvailableBands);
  const std::int32_t outFreq = dsp_image::readInt32(from.image, "css.outputFreq", css.outputFreq, b);
  slot.setFreqOutputIndex(from.plan, table, outFreq, bw, model.slotAvailableBands);
  // A slot without flags does not need the offsets in the layout, so they are asked for only in
  // here.
  if (slot.flags) {
    const auto& flagOffsets = shiftOffsets(from.layout);
    // The low byte comes first. Bytes 163 and 2 give 675, which splits into level 3, width 2 and
    // shift 5, the values the encoder packed.
    const std::int64_t w = dsp_image::readByte(from.image, "css.flags", flagOffsets[0], b) +
                           256 * dsp_image::readByte(from.image, "css.flags", flagOffsets[1], b);
    slot.flags->levshift.value = w & 0x0F;
    slot.flags->bwshift.value = (w >> 4) & 0x07;
    slot.flags->fshift.value = (w >> 7) & 0x0F;
  }
}

// The bytes of a slot block for the log, clipped to the image.
std::vector<std::uint8_t> slotSpan(const DspImage& image, const cfg_css& css, std::int64_t base) {
  // The span begins at the lowest offset among the enable byte, the input number, the frequencies
  // and the width, and is one block long. With a lowest offset of 40, a base of 32 and 16 bytes
  // per block it covers bytes 72 to 87.
  std::int64_t first = std::min(css.enabled, css.inputNbr);
  for (const auto* list : {&css.inputFreq, &css.outputFreq, &css.bandwidth}) {
    for (std::int64_t offset : *list) first = std::min(first, offset);
  }
  std::vector<std::uint8_t> span;
  std::int64_t from = 0;
  std::int64_t to = 0;
  // If the start cannot be represented or the block has no size, the log gets an empty span.
  if (__builtin_add_overflow(first, base, &from) || css.nbytes <= 0) return span;
  // An end that overflows is set to the largest value; the next line then cuts it to the image
  // size.
  if (__builtin_add_overflow(from, css.nbytes, &to)) to = std::numeric_limits<std::int64_t>::max();
  to = std::min(to, static_cast<std::int64_t>(image.size()));
  // A negative start is raised to 0, so the index stays inside the image.
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to; ++i) span.push_back(image[static_cast<std::size_t>(i)]);
  return span;
}

std::string slotText(std::int64_t k, const Slot& slot) {
  std::string text = "Slot " + std::to_string(k) + ": enable=" + (slot.enable ? "true" : "false") +
                     " input=" + std::to_string(slot.inNum) + " in=" + std::to_string(slot.inIndex) +
                     " out=" + std::to_string(slot.outIndex) + " band=" + std::to_string(slot.bandIndex);
  if (slot.flags) {
    text += " bwshift=" + std::to_string(slot.flags->bwshift.value) +
            " fshift=" + std::to_string(slot.flags->fshift.value) +
            " levshift=" + std::to_string(slot.flags->levshift.value);
  }
  return text;
}

}  // namespace

void encodeSlots(OrvDeviceDsp& model, const Encoding& to) {
  const cfg_css& css = to.layout.css;
  // The loop takes its length from the layout and indexes the model's slots with it, so both
  // counts are compared first.
  checkBlockCount("css.nelements", css.nelements, model.slots.size(), "slots");
  for (std::int64_t k = 0; k < css.nelements; ++k) {
    const Slot& slot = model.slots[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("css.nbytes", k, css.nbytes);
    // The enable byte is written only if its offset lies before the end of the written area, while
    // the input number is written in any case. Channel-index slots repeat the off state in their
    // channel bytes.
    if (css.enabled < to.end) dsp_image::writeByte(to.image, "css.enabled", css.enabled, slot.enable ? 1 : 0, b);
    dsp_image::writeByte(to.image, "css.inputNbr", css.inputNbr, slot.inNum, b);
    switch (to.caps.slotCoding) {
      case SlotCoding::kHzNarrowWidth: encodeNarrowWidth(model, to, slot, k, b); break;
      case SlotCoding::channelIndex: encodeChannelIndex(to, slot, b); break;
      case SlotCoding::kHzWithShifts: encodeWithShifts(model, to, slot, k, b); break;
      case SlotCoding::none: break;  // the encoder refuses unknown layouts before
    }
    logInfo("slot " + std::to_string(k) + ": " + bytesToText(slotSpan(to.image, css, b)), kTag);
  }
}

void decodeSlots(OrvDeviceDsp& model, const Decoding& from) {
  // The table depends only on the plan, so it is built once and shared by all slots. The
  // channel-index coding does not use it, as it stores the indexes directly.
  const std::vector<LookUpTableElement> table = from.plan.buildLookUpTable();
  const cfg_css& css = from.layout.css;
  checkBlockCount("css.nelements", css.nelements, model.slots.size(), "slots");
  for (std::int64_t k = 0; k < css.nelements; ++k) {
    Slot& slot = model.slots[static_cast<std::size_t>(k)];
    const std::int64_t b = dsp_image::blockBase("css.nbytes", k, css.nbytes);
    const std::int64_t n = dsp_image::readByte(from.image, "css.inputNbr", css.inputNbr, b);
    // An input number the model does not have leaves the slot as it was.
    if (n >= static_cast<std::int64_t>(model.inputs.size())) continue;
    slot.inNum = n;
    // Without an enable byte the slot keeps its state here, and only the channel-index coding sets
    // it afterwards.
    if (from.caps.slotEnableByte()) {
      slot.enable = dsp_image::readByte(from.image, "css.enabled", css.enabled, b) == 1;
    }
    switch (from.caps.slotCoding) {
      case SlotCoding::kHzNarrowWidth: decodeNarrowWidth(model, from, table, slot, b); break;
      case SlotCoding::channelIndex: decodeChannelIndex(model, from, slot, b); break;
      case SlotCoding::kHzWithShifts: decodeWithShifts(model, from, table, slot, b); break;
      case SlotCoding::none:
        // For this coding only the input number, and the enable byte where there is one, are taken
        // over; the channels and the width stay as they were in the model.
        logInfo("Slot " + std::to_string(k) + ": <enable> value not managed", kTag);
        logInfo("Slot " + std::to_string(k) + ": <inputFreq>,<outputFreq>,<bandwidth> not managed", kTag);
        break;
    }
    logInfo(slotText(k, slot), kTag);
  }
}

}  // namespace codec
