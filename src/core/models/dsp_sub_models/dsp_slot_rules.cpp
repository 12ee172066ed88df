// Slot conversions between lookup indexes and frequencies, and the texts and
// channel ranges the slot editor shows.

#include <algorithm>
#include <array>
#include <string>

#include "utils/decode_error.h"
#include "models/dsp_sub_models/dsp_slot.h"
#include "utils/channel_plans.h"
#include "utils/data_error.h"

namespace {

// Width of the DAB band in MHz.
double dabWidth(const Plan& plan) {
  // Both edges are read below, so a plan with fewer than two raises DecodeError instead of
  // indexing past the end.
  if (plan.dab.values.size() < 2) throw DecodeError("dab.values: plan " + plan.name + " needs two DAB edges");
  return plan.dab.values[1] - plan.dab.values[0];
}

// The index of the channel whose centre frequency is f (kHz) in a slot of
// bandwidth bw (kHz), or 0 when nothing matches.
std::int64_t indexForFrequency(const Plan& plan, const std::vector<LookUpTableElement>& table, std::int64_t f,
                               std::int64_t bw, const std::vector<std::int64_t>& bands) {
  // The width alone decides for DAB, and `f` is not looked at. As this test comes first, every
  // lookup needs a plan with both DAB edges.
  if (static_cast<double>(bw) == dabWidth(plan) * 1000.0) return plan.dab.index;
  const double mhz = static_cast<double>(f) / 1000.0;
  for (const auto& element : table) {
    if (element.freq == mhz) return element.index;
  }
  // A band of several channels is stored by its centre: step back to the first channel.
  for (std::size_t j = 0; j < bands.size(); ++j) {
    // Only the number of entries in `bands` counts: position j stands for a band of j + 1
    // channels. With a UHF step of 8, bw 16000 matches at j = 1, the offset is 8 / 2 * 1 = 4, and
    // a centre of 478 MHz leads to the table entry at 474.
    const double channels = static_cast<double>(j) + 1.0;
    const double width = static_cast<double>(bw);
    double offset = 0;
    if (width == static_cast<double>(plan.vhf.freqStep) * 1000.0 * channels) {
      offset = static_cast<double>(plan.vhf.freqStep) / 2.0 * static_cast<double>(j);
    } else if (width == static_cast<double>(plan.uhf.freqStep) * 1000.0 * channels) {
      offset = static_cast<double>(plan.uhf.freqStep) / 2.0 * static_cast<double>(j);
    } else {
      continue;
    }
    for (const auto& element : table) {
      if (element.freq == mhz - offset) return element.index;
    }
  }
  return 0;
}

// The upper bound is tested last, so `max` wins if `min` lies above it; std::clamp would not allow
// such bounds.
std::int64_t clampValue(std::int64_t min, std::int64_t max, std::int64_t value) {
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}

}  // namespace

void Slot::setFreqInputIndex(const Plan& plan, const std::vector<LookUpTableElement>& table, std::int64_t frequency,
                             std::int64_t bandwidth, const std::vector<std::int64_t>& bands) {
  // Cleared first because the lookup can throw: the slot is then left at 0 and not at its former
  // channel.
  inIndex = 0;
  inIndex = indexForFrequency(plan, table, frequency, bandwidth, bands);
}

void Slot::setFreqOutputIndex(const Plan& plan, const std::vector<LookUpTableElement>& table, std::int64_t frequency,
                              std::int64_t bandwidth, const std::vector<std::int64_t>& bands) {
  // Cleared before the lookup for the same reason as inIndex.
  outIndex = 0;
  outIndex = indexForFrequency(plan, table, frequency, bandwidth, bands);
}

double Slot::getFrequencyMHz(const Plan& plan, InputType type, std::int64_t index) {
  std::int64_t offset = 0;
  // The index counts from the start of the input's band, so the sum is a position in the whole
  // plan. UHF index 3 becomes uhf.lower + 3 and gives uhf.freqStart plus three steps. BAND, SAT
  // and UNDEFINED add nothing: their index is already taken as a plan position.
  if (type == InputType::VHF || type == InputType::VHFUHF) offset = plan.vhf.lower;
  if (type == InputType::UHF) offset = plan.uhf.lower;
  std::int64_t a = 0;
  // An index so far out that the sum overflows lies in no band.
  if (__builtin_add_overflow(index, offset, &a)) return 0;
  if (plan.vhf.lower <= a && a <= plan.vhf.upper) {
    return plan.vhf.freqStart + static_cast<double>(a - plan.vhf.lower) * static_cast<double>(plan.vhf.freqStep);
  }
  if (a == plan.dab.index) return dabWidth(plan);
  if (plan.uhf.lower <= a && a <= plan.uhf.upper) {
    return plan.uhf.freqStart + static_cast<double>(a - plan.uhf.lower) * static_cast<double>(plan.uhf.freqStep);
  }
  return 0;
}

std::string Slot::getShiftValue(std::int64_t min, std::int64_t max, std::int64_t zero, std::int64_t value,
                                std::int64_t step, std::string_view unit) {
  const std::int64_t v = clampValue(min, max, value);
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on `"-" + std::string`.
  const char* sign = v < zero ? "-" : (v > zero ? "+" : "");
  std::string text(sign);
  // The operands swap below `zero`, so the difference is positive and the sign comes from `sign`
  // alone. With zero 2, value 1, step 250 and unit "KHz" the text is "-250KHz".
  text += std::to_string(v < zero ? step * (zero - v) : step * (v - zero));
  text += unit;
  return text;
}

std::string Slot::getShiftValueString(std::int64_t min, std::int64_t max, std::int64_t value) {
  static constexpr std::array<const char*, 5> kWidths{"NARROW", "NN", "STANDARD/AUTO", "NN", "WIDE"};
  const std::int64_t v = clampValue(min, max, value);
  // Clamping does not make the array access valid by itself, since the caller's min … max may
  // reach outside 0 … 4.
  if (v < 0 || v >= static_cast<std::int64_t>(kWidths.size())) {
    throw DataError("bwshift: value " + std::to_string(v) + " names no band width (0 to 4)");
  }
  return kWidths[static_cast<std::size_t>(v)];
}

std::optional<std::int64_t> Slot::fitBand(const Plan& plan, std::int64_t wanted, std::int64_t previous,
                                          std::int64_t band, std::int64_t low, std::int64_t limit, bool dabAllowed) {
  const std::int64_t first = std::max<std::int64_t>(low, 0);
  // The last start leaves room for the whole band: limit 60 and band 3 give 57, which covers 57 to
  // 60.
  const std::int64_t last = std::min(limit, plan.uhf.upper) - band;
  const std::int64_t dab = plan.dab.index;
  const auto fits = [&](std::int64_t start) {
    if (start < first || start > last) return false;
    // A band that merely touches the DAB entry is rejected, even when DAB is allowed; only a
    // single channel exactly on it passes.
    if (start <= dab && dab <= start + band) return band == 0 && start == dab && dabAllowed;
    return true;
  };
  // Must come before std::clamp, whose bounds have to be in order.
  if (band < 0 || first > last) return std::nullopt;
  const std::int64_t from = std::clamp(wanted, first, last);
  if (fits(from)) return from;
  // Look first the way the user is moving, then the other way.
  const std::int64_t ahead = wanted >= previous ? 1 : -1;
  // With DAB at 12 and band 1, moving up from 11 to 12 gives 13, the first start past DAB. Moving
  // down from 13 to 12 gives 10, because a start at 11 would still cover 12. An unchanged position
  // counts as moving up.
  for (const std::int64_t step : {ahead, -ahead}) {
    for (std::int64_t start = from + step; start >= first && start <= last; start += step) {
      if (fits(start)) return start;
    }
  }
  return std::nullopt;
}

double Slot::getMinChannels(const Plan& plan, InputType type) {
  switch (type) {
    case InputType::VHF:
    case InputType::VHFUHF:
      return static_cast<double>(plan.vhf.lower);
    case InputType::UHF:
      return static_cast<double>(plan.uhf.lower);
    default:
      return 0;
  }
}

// VHFUHF runs from the start of VHF to the end of UHF. Types without a channel range give 0 here
// and in getMinChannels, which leaves only index 0.
double Slot::getMaxChannels(const Plan& plan, InputType type) {
  switch (type) {
    case InputType::VHF:
      return static_cast<double>(plan.vhf.upper) + 1;  // up to the DAB entry
    case InputType::UHF:
    case InputType::VHFUHF:
      return static_cast<double>(plan.uhf.upper);
    default:
      return 0;
  }
}
