#pragma once
// Where every filter sits in the band, in MHz: the plan's segments, each
// enabled filter's input and output span, the groups of filters that meet on
// the output, the range the LTE setting forbids, and the filters that break a
// rule. Built from a configuration and its plan; drawn by the screens and the
// report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class OrvDeviceDsp;
class Plan;
struct LookUpTableElement;
struct Slot;

struct MhzSpan {
  double low = 0;
  double high = 0;
  bool operator==(const MhzSpan&) const = default;
};

// "622-646 MHz"; fractions of a MHz to two places ("174.5-181.75 MHz").
std::string spanText(const MhzSpan& span);

// "E40" or "E40-E42": channels first … first + width by their names in the
// plan's lookup table ("?" outside it).
std::string channelsText(const std::vector<LookUpTableElement>& table, std::int64_t first, std::int64_t width);

// The edges of channels first … first + width of a plan in MHz (the DAB
// entry is the DAB band), moved by `shift` MHz.
MhzSpan channelsSpan(const Plan& plan, std::int64_t first, std::int64_t width, double shift = 0);

enum class BandSegmentKind { vhf, dab, uhf };

struct BandSegment {
  BandSegmentKind kind = BandSegmentKind::vhf;
  MhzSpan span;
  bool operator==(const BandSegment&) const = default;
};

// A rule a filter breaks.
enum class BandRule {
  outsidePlan,   // a channel the plan does not have
  overDab,       // a band of several channels across the DAB entry
  pastLteLimit,  // its input band reaches above the LTE filter's limit
};

struct BandMapFilter {
  std::int64_t number = 0;  // as the user sees it: slot id + 1
  std::int64_t input = 0;   // position of its input
  std::string inChannels;   // "E40" or "E40-E42"
  std::string outChannels;
  MhzSpan in;               // frequency shift included
  MhzSpan out;
  bool converts = false;    // input channels differ from output channels
  std::vector<BandRule> broken;
  // The sub-lane of its bar on each lane: filters whose spans overlap there
  // never share one, so every filter stays visible.
  std::int64_t inRow = 0;
  std::int64_t outRow = 0;
  bool operator==(const BandMapFilter&) const = default;
};

struct BandMap {
  std::string planName;
  std::vector<BandSegment> segments;   // VHF, DAB, UHF
  std::vector<BandMapFilter> filters;  // the enabled slots, in slot order
  // Filters that meet on the output (the overlap mark's rule), each group by number, ascending.
  std::vector<std::vector<std::int64_t>> overlapGroups;
  // How many sub-lanes each lane needs (at least one).
  std::int64_t inRows = 1;
  std::int64_t outRows = 1;
  // Above the strictest LTE limit set on the inputs; none when no LTE filter is on.
  std::optional<MhzSpan> lteForbidden;

  // What is wrong with a filter, one sentence each in the current language:
  // every filter it meets on the output, then every rule it breaks.
  std::vector<std::string> warningsOf(const BandMapFilter& filter) const;

  static BandMap build(const OrvDeviceDsp& configuration, const Plan& plan);
  // The map with `edited` in place of the slot of the same id (an editor's working copy).
  static BandMap buildWith(const OrvDeviceDsp& configuration, const Plan& plan, const Slot& edited);
};
