/*
 * Places a configuration's filters in the band in MHz. channelSpan turns a channel index into a
 * frequency span, and BandMap::build uses it for the plan's segments and for each enabled slot,
 * noting the rules that slot breaks. Overlap groups and sub-lanes follow once the filter list is
 * complete. A width counts the channels after the first, so 0 means a single channel. warningsOf
 * later turns the stored groups and rules into sentences in the language current at that moment.
 */
#include "models/band_map.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

// The frequency adjustment of a "versione5" filter moves it in 125 kHz steps.
constexpr double kShiftStepMhz = 0.125;

bool inPlan(const Plan& plan, std::int64_t index) { return index >= 0 && index <= plan.uhf.upper; }

// A channel's edges: centre ± half a step; the DAB entry is the DAB band.
MhzSpan channelSpan(const Plan& plan, std::int64_t index) {
  // DAB takes its edges from the plan; indexes below it use the VHF spacing and those above it the
  // UHF spacing, with no range check. With freqStart 474 and freqStep 8, the entry two after lower
  // is centred on 490 and spans 486-494.
  if (index == plan.dab.index) return {plan.dab.values[0], plan.dab.values[1]};
  const BandPlan& band = index < plan.dab.index ? plan.vhf : plan.uhf;
  const double step = static_cast<double>(band.freqStep);
  const double centre = band.freqStart + static_cast<double>(index - band.lower) * step;
  return {centre - step / 2, centre + step / 2};
}

// Groups of filters joined by any overlapping pair.
std::vector<std::vector<std::int64_t>> groupsOf(const std::vector<OrvDeviceDsp::SlotOverlap>& pairs) {
  std::map<std::int64_t, std::int64_t> parent;
  const auto root = [&](std::int64_t n) {
    while (parent[n] != n) n = parent[n];
    return n;
  };
  for (const auto& pair : pairs) {
    // Each number must start as its own root: root() reads parent[n], which would insert 0 for an
    // unknown number and tie it to a group 0.
    for (const std::int64_t n : {pair.first, pair.second}) parent.try_emplace(n, n);
    // Joins whole groups, not just two filters: pairs (1,2) and (3,2) set parent[2] = 1, then
    // parent[1] = 3, so 1, 2 and 3 end up together.
    parent[root(pair.second)] = root(pair.first);
  }
  // The parent map is walked in ascending order, so the members of each group come out ascending.
  std::map<std::int64_t, std::vector<std::int64_t>> groups;
  for (const auto& [n, ignored] : parent) groups[root(n)].push_back(n);
  std::vector<std::vector<std::int64_t>> result;
  for (auto& [ignored, members] : groups) result.push_back(std::move(members));
  return result;
}

std::string mhzText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  // The two decimals keep the zeros of the whole part from being stripped: 470.00 becomes 470, and
  // 174.50 becomes 174.5.
  std::string digits = text;
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

}  // namespace

std::string channelsText(const std::vector<LookUpTableElement>& table, std::int64_t first, std::int64_t width) {
  const auto name = [&](std::int64_t index) -> std::string {
    if (index >= 0 && index < static_cast<std::int64_t>(table.size())) return table[static_cast<std::size_t>(index)].name;
    return "?";
  };
  if (width <= 0) return name(first);
  std::string text = name(first);
  text += '-';
  text += name(first + width);
  return text;
}

// A channel past the plan's ends lies where the band's spacing puts it.
MhzSpan channelsSpan(const Plan& plan, std::int64_t first, std::int64_t width, double shift) {
  return {channelSpan(plan, first).low + shift, channelSpan(plan, first + width).high + shift};
}

std::string spanText(const MhzSpan& span) {
  std::string text = mhzText(span.low);
  text += '-';
  text += mhzText(span.high);
  text += " MHz";
  return text;
}

namespace {

// Puts each filter on the first sub-lane where its span meets no other (bars
// that only touch share one), lowest frequency first; the sub-lanes used.
std::int64_t assignRows(std::vector<BandMapFilter>& filters, MhzSpan BandMapFilter::*span,
                        std::int64_t BandMapFilter::*row) {
  // Sorting pointers leaves the filters themselves in slot order.
  std::vector<BandMapFilter*> order;
  for (BandMapFilter& filter : filters) order.push_back(&filter);
  std::stable_sort(order.begin(), order.end(),
                   [span](const BandMapFilter* a, const BandMapFilter* b) { return (a->*span).low < (b->*span).low; });
  std::vector<double> rowEnds;  // the highest frequency taken on each sub-lane
  // As the lows ascend, the last end on a sub-lane is enough to tell whether it is free. Spans
  // 470-494, 486-510 and 494-502 get rows 0, 1 and 0.
  for (BandMapFilter* filter : order) {
    const MhzSpan& taken = filter->*span;
    std::size_t free = 0;
    while (free < rowEnds.size() && rowEnds[free] > taken.low) ++free;
    if (free == rowEnds.size()) rowEnds.push_back(taken.high);
    rowEnds[free] = taken.high;
    filter->*row = static_cast<std::int64_t>(free);
  }
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(rowEnds.size()));
}

}  // namespace

BandMap BandMap::build(const OrvDeviceDsp& configuration, const Plan& plan) {
  BandMap map;
  map.planName = plan.name;
  map.segments = {{BandSegmentKind::vhf, {channelSpan(plan, plan.vhf.lower).low, channelSpan(plan, plan.vhf.upper).high}},
                  {BandSegmentKind::dab, channelSpan(plan, plan.dab.index)},
                  {BandSegmentKind::uhf, {channelSpan(plan, plan.uhf.lower).low, channelSpan(plan, plan.uhf.upper).high}}};
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();

  // The plan's last channel stands for "no limit", so the minimum starts there.
  std::int64_t strictest = plan.uhf.upper;
  for (std::size_t i = 0; i < configuration.inputs.size(); ++i) {
    const Input& input = configuration.inputs[i];
    if (input.support && input.lte.support) {
      strictest = std::min(strictest, configuration.lteLimitFor(static_cast<std::int64_t>(i), plan));
    }
  }
  // The limit channel itself stays allowed, so the forbidden range starts at its upper edge.
  if (strictest < plan.uhf.upper) {
    map.lteForbidden = MhzSpan{channelSpan(plan, strictest).high, channelSpan(plan, plan.uhf.upper).high};
  }

  for (const Slot& slot : configuration.slots) {
    if (!slot.enable) continue;
    BandMapFilter filter;
    filter.number = slot.id + 1;
    filter.input = slot.inNum;
    const std::int64_t width = std::max<std::int64_t>(slot.bandIndex, 0);
    // The shift counts from the zero setting and moves input and output alike: a value 2 steps
    // above zero adds 0.25 MHz.
    const double shift =
        slot.flags ? static_cast<double>(slot.flags->fshift.value - slot.flags->fshift.zero) * kShiftStepMhz : 0.0;
    filter.in = channelsSpan(plan, slot.inIndex, width, shift);
    filter.out = channelsSpan(plan, slot.outIndex, width, shift);
    filter.inChannels = channelsText(table, slot.inIndex, width);
    filter.outChannels = channelsText(table, slot.outIndex, width);
    filter.converts = slot.inIndex != slot.outIndex;
    // A single channel placed on the DAB entry does not count as crossing it.
    const auto crossesDab = [&](std::int64_t first) { return width > 0 && first <= plan.dab.index && plan.dab.index <= first + width; };
    // The width is never negative here, so testing both ends also covers the channels between
    // them.
    if (!inPlan(plan, slot.inIndex) || !inPlan(plan, slot.inIndex + width) || !inPlan(plan, slot.outIndex) ||
        !inPlan(plan, slot.outIndex + width)) {
      filter.broken.push_back(BandRule::outsidePlan);
    }
    if (crossesDab(slot.inIndex) || crossesDab(slot.outIndex)) filter.broken.push_back(BandRule::overDab);
    // Judged by the limit of the slot's own input, not the strictest one, and only on the input
    // side.
    const std::int64_t limit = configuration.lteLimitFor(slot.inNum, plan);
    if (limit < plan.uhf.upper && slot.inIndex + width > limit) {
      filter.broken.push_back(BandRule::pastLteLimit);
    }
    map.filters.push_back(std::move(filter));
  }
  map.overlapGroups = groupsOf(configuration.slotOverlaps(plan));
  // Rows are assigned after the loop because the sort needs all the filters of a lane.
  map.inRows = assignRows(map.filters, &BandMapFilter::in, &BandMapFilter::inRow);
  map.outRows = assignRows(map.filters, &BandMapFilter::out, &BandMapFilter::outRow);
  return map;
}

BandMap BandMap::buildWith(const OrvDeviceDsp& configuration, const Plan& plan, const Slot& edited) {
  OrvDeviceDsp preview = configuration;
  for (Slot& slot : preview.slots) {
    if (slot.id == edited.id) slot = edited;
  }
  return build(preview, plan);
}

std::vector<std::string> BandMap::warningsOf(const BandMapFilter& filter) const {
  std::vector<std::string> lines;
  // Sharing a group is enough for a line: with pairs 1-2 and 2-3, filter 1 is told of both 2 and
  // 3. The channels quoted are this filter's own outputs.
  for (const auto& group : overlapGroups) {
    if (std::find(group.begin(), group.end(), filter.number) == group.end()) continue;
    for (const std::int64_t other : group) {
      if (other != filter.number) lines.push_back(fill(t().overlap_mark, {std::to_string(other), filter.outChannels}));
    }
  }
  for (const BandRule rule : filter.broken) {
    switch (rule) {
      case BandRule::outsidePlan:
        lines.push_back(fill(t().plan_lacks_mark, {t().slot + " " + std::to_string(filter.number)}));
        break;
      case BandRule::overDab:
        lines.push_back(t().band_over_dab);
        break;
      case BandRule::pastLteLimit:
        lines.push_back(t().band_past_lte);
        break;
    }
  }
  return lines;
}
