#pragma once
// The filters for a list of wanted channels, by the slot editor's rules: each
// filter takes a run of adjacent wanted channels of one input, as wide as the
// model's band widths allow (a longer run is split); a channel is taken only
// on an input whose band holds it, at or below that input's LTE limit, DAB
// only where the model has a DAB filter; no band crosses the DAB entry. No
// unwanted channel passes unless gaps are allowed (then two runs one unwanted
// channel apart may share a filter when the unit has too few). Outputs never
// meet: a single-channel filter whose output is taken is converted to the
// nearest free channel (off DAB, at or below the LTE limit where one is free,
// with free neighbours where there are); a band is never shifted, so a band
// that must move is split into single channels when filters are to spare.
// What cannot be placed comes back with the reason. Deterministic: the same
// wish gives the same filters, in channel order.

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
