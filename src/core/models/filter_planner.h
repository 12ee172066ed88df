#pragma once
// The filters for a list of wanted channels, by the slot editor's rules: each
// filter takes a run of adjacent wanted channels of one input, as wide as the
// model's band widths allow; a channel is taken only on an input whose band
// holds it, at or below that input's LTE limit, DAB only where the model has
// a DAB filter (it stays on DAB, and claims band III). Outputs never meet: a
// band stays on its own channels, a single channel may be converted to a
// free one. The same channel asked twice of one input is one wish; asked of
// two inputs (two antennas) it is two.
//
// The plan is the best the rules allow: the fewest filters, then the fewest
// conversions (an exact search over the channels, whose state is the width
// of each input's open filter); then each converted channel gets the output
// that keeps it at or below its LTE limit, in its own band (VHF or UHF), away
// from taken neighbours and nearest its own, as one cheapest assignment. No
// unwanted channel passes unless gaps are allowed, and then only when the
// unit has too few filters: the fewest gaps that make the plan fit. What
// cannot be placed comes back with the reason (filters or outputs run short,
// and whether gaps would help). Deterministic.

#include <cstdint>
#include <string>
#include <vector>

class OrvDeviceDsp;
class Plan;
struct Input;

// The channels wanted from one input (by its id), as lookup indexes of the plan.
struct WantedChannels {
  std::int64_t input = 0;
  std::vector<std::int64_t> channels;
};

struct PlannedFilter {
  std::int64_t input = 0;  // the input's id
  std::int64_t inIndex = 0;
  std::int64_t outIndex = 0;
  std::int64_t band = 0;  // channels beyond the first, as a slot's bandIndex
  bool operator==(const PlannedFilter&) const = default;
};

struct FilterPlan {
  std::vector<PlannedFilter> filters;  // in channel order: filter 1 first
  std::vector<std::string> unplaced;   // what could not be placed, and why, in the current language
  bool complete() const { return unplaced.empty(); }
};

// The channels an input takes: its band in the plan, up to its LTE limit.
struct AcceptedChannels {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string lte;  // "4G" or "5G" when the LTE filter lowers the top; empty otherwise
};
AcceptedChannels acceptedChannels(const OrvDeviceDsp& configuration, const Plan& plan, const Input& input);

// "UHF: E21–E48 with LTE 5G", in the current language.
std::string acceptedChannelsText(const OrvDeviceDsp& configuration, const Plan& plan, const Input& input);

FilterPlan planFilters(const OrvDeviceDsp& configuration, const Plan& plan, const std::vector<WantedChannels>& wanted,
                       bool allowGaps = false);

// Replaces the configuration's filters by the plan's: filter k in slot k, the
// other slots switched off.
void applyFilterPlan(OrvDeviceDsp& configuration, const FilterPlan& plan);
