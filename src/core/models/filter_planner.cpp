#include "models/filter_planner.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <tuple>

#include "i18n/strings.h"
#include "models/band_map.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

// A run of wanted channels of one input: first … first + band.
struct Piece {
  const Input* input = nullptr;
  std::int64_t first = 0;
  std::int64_t band = 0;
  std::int64_t lteLimit = 0;
  std::int64_t last() const { return first + band; }
};

bool inChannelOrder(const Piece& a, const Piece& b) {
  return std::tie(a.first, a.input->id) < std::tie(b.first, b.input->id);
}

class Planner {
 public:
  Planner(const OrvDeviceDsp& configuration, const Plan& plan, bool allowGaps)
      : configuration_(configuration),
        plan_(plan),
        table_(plan.buildLookUpTable()),
        allowGaps_(allowGaps),
        widest_(std::max<std::int64_t>(1, static_cast<std::int64_t>(configuration.slotAvailableBands.size()))),
        slots_(static_cast<std::int64_t>(configuration.slots.size())),
        taken_(table_.size(), false) {
    for (const Input& input : configuration.inputs) {
      if (input.name.find("DAB") != std::string::npos && input.switchdab && input.switchdab->value) dabSwitch_ = true;
    }
  }

  FilterPlan run(const std::vector<WantedChannels>& wanted) {
    std::vector<Piece> pieces;
    for (const WantedChannels& wish : wanted) {
      for (const Piece& piece : piecesOf(wish)) pieces.push_back(piece);
    }
    std::stable_sort(pieces.begin(), pieces.end(), inChannelOrder);
    if (allowGaps_) mergeAcrossGaps(pieces);
    place(pieces);
    return finish();
  }

 private:
  std::string name(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(table_.size())) return "#" + std::to_string(index);
    return table_[static_cast<std::size_t>(index)].name;
  }
  std::string spanName(const Piece& piece) const { return channelsText(table_, piece.first, piece.band); }
  void refuse(const std::string& text) { unplaced_.push_back(text); }

  // The wanted channels the input's band holds, in runs no wider than the widest band.
  std::vector<Piece> piecesOf(const WantedChannels& wish) {
    const Input* input = nullptr;
    for (const Input* candidate : configuration_.getAvailableInputs()) {
      if (candidate->id == wish.input) input = candidate;
    }
    if (input == nullptr) {
      refuse(fill(t().fill_no_input, {std::to_string(wish.input)}));
      return {};
    }
    const AcceptedChannels range = acceptedChannels(configuration_, plan_, *input);
    const std::int64_t high = static_cast<std::int64_t>(Slot::getMaxChannels(plan_, input->type));
    const std::int64_t limit = configuration_.lteLimitFor(input->id, plan_);
    const std::int64_t dab = plan_.dab.index;
    std::vector<std::int64_t> accepted;
    for (const std::int64_t channel : std::set<std::int64_t>(wish.channels.begin(), wish.channels.end())) {
      if (channel < range.first || channel > high || channel >= static_cast<std::int64_t>(table_.size())) {
        refuse(fill(t().fill_out_of_range, {name(channel), input->name, name(range.first), name(range.last)}));
      } else if (channel == dab && !configuration_.supportDAB) {
        refuse(fill(t().fill_no_dab, {name(channel), input->name}));
      } else if (channel > range.last) {
        refuse(fill(t().fill_above_lte, {name(channel), input->name, range.lte, name(range.last)}));
      } else {
        accepted.push_back(channel);
      }
    }
    // Adjacent channels share a filter up to the widest band; DAB is always alone.
    std::vector<Piece> pieces;
    for (const std::int64_t channel : accepted) {
      Piece* open = pieces.empty() ? nullptr : &pieces.back();
      const bool joins = open != nullptr && channel == open->last() + 1 && channel != dab && open->first != dab &&
                         open->band + 1 < widest_;
      if (joins) {
        ++open->band;
      } else {
        pieces.push_back({input, channel, 0, limit});
      }
    }
    return pieces;
  }

  // Too many runs for the unit: two runs of an input one unwanted channel
  // apart share a filter where the band is wide enough, lowest first.
  void mergeAcrossGaps(std::vector<Piece>& pieces) const {
    const std::int64_t dab = plan_.dab.index;
    bool merged = true;
    while (static_cast<std::int64_t>(pieces.size()) > slots_ && merged) {
      merged = false;
      for (std::size_t i = 0; i < pieces.size() && !merged; ++i) {
        for (std::size_t j = i + 1; j < pieces.size() && !merged; ++j) {
          Piece& a = pieces[i];
          const Piece& b = pieces[j];
          const std::int64_t gap = a.last() + 1;
          if (b.input != a.input || b.first != gap + 1 || gap == dab || a.first == dab || b.first == dab) continue;
          if (b.last() - a.first + 1 > widest_) continue;
          a.band = b.last() - a.first;
          pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
      }
    }
  }

  bool outputFree(std::int64_t out, std::int64_t band, bool isDab) const {
    const std::int64_t dab = plan_.dab.index;
    if (out < plan_.vhf.lower || out + band > plan_.uhf.upper) return false;
    if (isDab) return out == dab && !dabSwitch_ && !belowDabTaken_ && !dabTaken_;
    if (out <= dab && dab <= out + band) return false;
    // A DAB output, or the DAB input's switch, claims the band below it.
    if ((dabTaken_ || dabSwitch_) && out < dab) return false;
    for (std::int64_t channel = out; channel <= out + band; ++channel) {
      if (taken_[static_cast<std::size_t>(channel)]) return false;
    }
    return true;
  }

  void take(const Piece& piece, std::int64_t out) {
    for (std::int64_t channel = out; channel <= out + piece.band; ++channel) taken_[static_cast<std::size_t>(channel)] = true;
    if (out == plan_.dab.index) dabTaken_ = true;
    if (out < plan_.dab.index) belowDabTaken_ = true;
    placed_.push_back({piece.input->id, piece.first, out, piece.band});
    order_.push_back(piece);
  }

  // The channels on each side are free (the DAB entry is never a free neighbour).
  bool neighboursFree(std::int64_t out) const {
    const auto freeAt = [this](std::int64_t channel) {
      if (channel == plan_.dab.index) return false;
      return channel < 0 || channel >= static_cast<std::int64_t>(taken_.size()) || !taken_[static_cast<std::size_t>(channel)];
    };
    return freeAt(out - 1) && freeAt(out + 1);
  }

  // The output for a single channel whose own is taken: below the LTE limit
  // first, then with free neighbours, then the nearest, then the lowest.
  std::optional<std::int64_t> convertedOutput(const Piece& piece) const {
    std::optional<std::int64_t> best;
    std::tuple<bool, bool, std::int64_t> bestKey{};
    for (std::int64_t out = plan_.vhf.lower; out <= plan_.uhf.upper; ++out) {
      if (!outputFree(out, 0, false)) continue;
      const std::tuple<bool, bool, std::int64_t> key{out > piece.lteLimit, !neighboursFree(out),
                                                     std::abs(out - piece.first)};
      if (!best || key < bestKey) {
        best = out;
        bestKey = key;
      }
    }
    return best;
  }

  void place(const std::vector<Piece>& pieces) {
    const std::int64_t dab = plan_.dab.index;
    // DAB first (it stays on DAB and claims the band below), then the bands
    // (never shifted), then single channels, each in channel order.
    std::vector<Piece> singles;
    for (const Piece& piece : pieces) {
      if (piece.first != dab) continue;
      if (outputFree(dab, 0, true)) {
        take(piece, dab);
      } else {
        refuse(fill(t().fill_no_output, {spanName(piece), piece.input->name}));
      }
    }
    std::int64_t count = static_cast<std::int64_t>(pieces.size());
    for (const Piece& piece : pieces) {
      if (piece.first == dab) continue;
      if (piece.band == 0) {
        singles.push_back(piece);
      } else if (outputFree(piece.first, piece.band, false)) {
        take(piece, piece.first);
      } else if (count + piece.band <= slots_) {
        // A band that must move goes as single channels, each converted as it needs.
        count += piece.band;
        for (std::int64_t channel = piece.first; channel <= piece.last(); ++channel) {
          singles.push_back({piece.input, channel, 0, piece.lteLimit});
        }
      } else {
        refuse(fill(t().fill_no_output, {spanName(piece), piece.input->name}));
      }
    }
    std::stable_sort(singles.begin(), singles.end(), inChannelOrder);
    for (const Piece& piece : singles) {
      if (outputFree(piece.first, 0, false)) {
        take(piece, piece.first);
      } else if (const std::optional<std::int64_t> out = convertedOutput(piece)) {
        take(piece, *out);
      } else {
        refuse(fill(t().fill_no_output, {spanName(piece), piece.input->name}));
      }
    }
  }

  FilterPlan finish() {
    // Filter 1 takes the lowest channel.
    std::vector<std::size_t> order(placed_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return inChannelOrder(order_[a], order_[b]); });
    FilterPlan result;
    for (const std::size_t i : order) result.filters.push_back(placed_[i]);
    if (static_cast<std::int64_t>(result.filters.size()) > slots_) {
      refuse(fill(allowGaps_ ? t().fill_too_many_gaps : t().fill_too_many,
                  {std::to_string(result.filters.size()), std::to_string(slots_)}));
      for (std::size_t i = static_cast<std::size_t>(slots_); i < order.size(); ++i) {
        const Piece& left = order_[order[i]];
        refuse(fill(t().fill_no_filter, {spanName(left), left.input->name}));
      }
      result.filters.resize(static_cast<std::size_t>(slots_));
    }
    result.unplaced = std::move(unplaced_);
    return result;
  }

  const OrvDeviceDsp& configuration_;
  const Plan& plan_;
  std::vector<LookUpTableElement> table_;
  bool allowGaps_;
  std::int64_t widest_;
  std::int64_t slots_;
  std::vector<bool> taken_;
  bool dabSwitch_ = false;
  bool dabTaken_ = false;
  bool belowDabTaken_ = false;
  std::vector<PlannedFilter> placed_;
  std::vector<Piece> order_;  // the piece of each placed filter
  std::vector<std::string> unplaced_;
};

}  // namespace

AcceptedChannels acceptedChannels(const OrvDeviceDsp& configuration, const Plan& plan, const Input& input) {
  AcceptedChannels range;
  range.first = static_cast<std::int64_t>(Slot::getMinChannels(plan, input.type));
  range.last = static_cast<std::int64_t>(Slot::getMaxChannels(plan, input.type));
  const std::int64_t limit = configuration.lteLimitFor(input.id, plan);
  if (limit < range.last) {
    range.last = limit;
    range.lte = limit == plan.lte.index5G ? "5G" : "4G";
  }
  return range;
}

std::string acceptedChannelsText(const OrvDeviceDsp& configuration, const Plan& plan, const Input& input) {
  const AcceptedChannels range = acceptedChannels(configuration, plan, input);
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  const std::string first = channelsText(table, range.first, 0);
  const std::string last = channelsText(table, range.last, 0);
  if (range.lte.empty()) return fill(t().fill_accepts, {input.name, first, last});
  return fill(t().fill_accepts_lte, {input.name, first, last, range.lte});
}

FilterPlan planFilters(const OrvDeviceDsp& configuration, const Plan& plan, const std::vector<WantedChannels>& wanted,
                       bool allowGaps) {
  return Planner(configuration, plan, allowGaps).run(wanted);
}

void applyFilterPlan(OrvDeviceDsp& configuration, const FilterPlan& plan) {
  for (std::size_t i = 0; i < configuration.slots.size(); ++i) {
    Slot& slot = configuration.slots[i];
    slot.enable = i < plan.filters.size();
    if (!slot.enable) continue;
    const PlannedFilter& filter = plan.filters[i];
    slot.inNum = filter.input;
    slot.inIndex = filter.inIndex;
    slot.outIndex = filter.outIndex;
    slot.bandIndex = filter.band;
  }
}
