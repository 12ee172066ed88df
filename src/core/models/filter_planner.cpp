/*
 * Turns the channels wanted from each input into filters and writes them into the slots. A Planner
 * serves one run: it sorts the wishes into accepted channels and refusal texts, then PlanSearch
 * chooses the filters channel by channel. A second search, which may pass unwanted channels, runs
 * only when the first needs more filters than there are slots. Converted singles then share out
 * the free outputs by a minimum-cost assignment. The DAB request must be settled before searching,
 * because it decides which outputs may be used. Applying the plan matches filters to slots by
 * position.
 */
#include "models/filter_planner.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "i18n/strings.h"
#include "models/band_map.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

// What one input is asked for: its channels (DAB apart), each once.
struct InputWish {
  const Input* input = nullptr;
  std::vector<std::int64_t> channels;  // ascending
  // Highest output index without the LTE surcharge when a channel of this input is converted.
  std::int64_t lteLimit = 0;
};

// A filter of the plan before its output is known: channels first … first +
// band of one input; a converted one (always a single channel) gets its
// output from the assignment.
struct Piece {
  const Input* input = nullptr;
  std::int64_t first = 0;
  std::int64_t band = 0;
  bool converted = false;
  std::int64_t lteLimit = 0;
};

// What each input does at one channel of the search.
enum class Move : std::uint8_t { idle, convert, extend, start, gap };

// Six inputs of five bits fill the low 30 bits of a 64-bit state key, which leaves the bits above
// for the filter count.
constexpr std::size_t kMostInputs = 6;
constexpr int kBitsPerInput = 5;  // an open filter's width (up to 15) and whether its last channel is a gap

// The best plan by (gaps passed, filters, conversions): a search over the
// channels in order whose state is, for each input, the width of the filter
// still open there. Filters placed in place never share an output channel;
// a converted single takes no output channel here (the assignment gives it
// one of those left). Exact: every plan the rules allow is a path.
class PlanSearch {
 public:
  struct Limits {
    std::int64_t widest = 1;
    bool gaps = false;          // a filter may pass one unwanted channel between two wanted ones
    std::int64_t slots = 0;     // with gaps: no more filters than this
    std::int64_t spareOutputs = 0;  // with gaps: no more gap channels than this
  };

  // The wishes are kept by reference and must outlive the search.
  PlanSearch(const std::vector<InputWish>& wishes, std::function<bool(std::int64_t)> placeable, Limits limits)
      : wishes_(wishes), placeable_(std::move(placeable)), limits_(limits) {}

  // The pieces of the best plan; nothing when none fits the limits.
  std::optional<std::vector<Piece>> run() {
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    // Stays -1 when no input wants a channel, which makes the plan an empty list and not a
    // failure.
    std::int64_t high = -1;
    for (const InputWish& wish : wishes_) {
      if (wish.channels.empty()) continue;
      low = std::min(low, wish.channels.front());
      high = std::max(high, wish.channels.back());
    }
    if (high < 0) return std::vector<Piece>{};
    low_ = low;
    // Sized once before the walk: `before` points into this vector, so it must not grow. The
    // layers are all kept because the best path is read back through them at the end.
    layers_.assign(static_cast<std::size_t>(high - low + 1), {});
    Layer start;
    // Key 0 says that no input has an open filter.
    start.emplace(0, Node{});
    const Layer* before = &start;
    for (std::int64_t channel = low; channel <= high; ++channel) {
      Layer& layer = layers_[static_cast<std::size_t>(channel - low)];
      for (const auto& [key, node] : *before) expand(channel, key, node, layer);
      before = &layer;
    }
    // Every filter closes on a wanted channel.
    const Node* best = nullptr;
    std::uint64_t bestKey = 0;
    for (const auto& [key, node] : *before) {
      if (endsOnGap(key)) continue;
      if (best == nullptr || node.cost < best->cost) {
        best = &node;
        bestKey = key;
      }
    }
    if (best == nullptr) return std::nullopt;
    return piecesAlong(bestKey, high);
  }

 private:
  struct Node {
    // std::array compares element by element, so one gap fewer outweighs any number of filters,
    // and one filter fewer any number of conversions.
    std::array<std::int64_t, 3> cost{};  // gaps, filters, conversions
    // Key of the state in the previous layer that led here; piecesAlong follows these back.
    std::uint64_t before = 0;
    std::array<Move, kMostInputs> moves{};
  };
  using Layer = std::map<std::uint64_t, Node>;

  // The low four bits of an input's field hold the width, the fifth the gap mark. A filter of
  // width 3 ending on a gap is 0x13, shifted left by 5 for input 1. A width of 0 means no open
  // filter.
  static int openWidth(std::uint64_t key, std::size_t input) {
    return static_cast<int>((key >> (input * kBitsPerInput)) & 0xF);
  }
  static bool lastIsGap(std::uint64_t key, std::size_t input) {
    return ((key >> (input * kBitsPerInput)) & 0x10) != 0;
  }
  bool endsOnGap(std::uint64_t key) const {
    for (std::size_t i = 0; i < wishes_.size(); ++i) {
      if (lastIsGap(key, i)) return true;
    }
    return false;
  }
  static std::uint64_t withInput(std::uint64_t key, std::size_t input, int width, bool gap) {
    const std::uint64_t mask = std::uint64_t{0x1F} << (input * kBitsPerInput);
    const std::uint64_t value = static_cast<std::uint64_t>(width | (gap ? 0x10 : 0)) << (input * kBitsPerInput);
    return (key & ~mask) | value;
  }
  // With gaps the count of filters is part of the state (it is bounded).
  static constexpr int kFilterShift = static_cast<int>(kMostInputs) * kBitsPerInput;

  bool wants(std::size_t input, std::int64_t channel) const {
    const std::vector<std::int64_t>& channels = wishes_[input].channels;
    return std::binary_search(channels.begin(), channels.end(), channel);
  }

  // Every combination of the inputs' moves at `channel`, at most one of them
  // using the output channel.
  void expand(std::int64_t channel, std::uint64_t key, const Node& node, Layer& layer) {
    const bool outputFree = placeable_(channel);
    // Starts from the costs so far. The moves are overwritten input by input, and entries beyond
    // the number of wishes stay idle.
    Node next = node;
    next.before = key;
    walk(channel, outputFree, 0, false, key, next, layer);
  }

  void walk(std::int64_t channel, bool outputFree, std::size_t input, bool outputUsed, std::uint64_t key, Node& next,
            Layer& layer) {
    if (input == wishes_.size()) {
      if (limits_.gaps) {
        // Neither count can shrink later in the walk, so a state over a limit is dropped at once.
        if (next.cost[1] > limits_.slots || next.cost[0] > limits_.spareOutputs) return;
        const std::uint64_t mask = (std::uint64_t{1} << kFilterShift) - 1;
        // Without the count in the key, a path with fewer gaps but more filters would replace one
        // that has used fewer filters, and the latter may be the only one to stay within the slots
        // later.
        key = (key & mask) | (static_cast<std::uint64_t>(next.cost[1]) << kFilterShift);
      }
      auto [found, added] = layer.emplace(key, next);
      // Paths with equal keys have the same choices ahead, so only the cheaper one is needed. On a
      // tie the first found stays.
      if (!added && next.cost < found->second.cost) found->second = next;
      return;
    }
    const int width = openWidth(key, input);
    const bool gap = lastIsGap(key, input);
    // Each move changes `next` in place for the inputs after this one. `go` puts this copy back
    // afterwards, so the alternatives don't add up their costs.
    const Node saved = next;
    const auto go = [&](Move move, int newWidth, bool newGap, bool usesOutput, int gaps, int filters, int conversions) {
      // At most one input may use the output channel. If two inputs want channel 30, one can take
      // it in place and the other has to convert, which costs two filters and one conversion.
      if (usesOutput && (outputUsed || !outputFree)) return;
      next.moves[input] = move;
      next.cost[0] += gaps;
      next.cost[1] += filters;
      next.cost[2] += conversions;
      walk(channel, outputFree, input + 1, outputUsed || usesOutput, withInput(key, input, newWidth, newGap), next, layer);
      next = saved;
    };
    if (wants(input, channel)) {
      if (width > 0 && width < limits_.widest) go(Move::extend, width + 1, false, true, 0, 0, 0);
      // After a gap only extending is allowed. Starting or converting here would close the open
      // filter on an unwanted channel.
      if (!gap) {
        // Also offered while a filter is open: the old one ends on the previous channel and a new
        // one begins here.
        go(Move::start, 1, false, true, 0, 1, 0);
        // Takes no output in the search, so this move stays open even where the channel itself
        // can't be used as an output.
        go(Move::convert, 0, false, false, 0, 1, 1);
      }
    } else {
      if (!gap) go(Move::idle, 0, false, false, 0, 0, 0);
      // With 21, 22 and 24 wanted and `widest` 4, the moves start, extend, gap, extend give one
      // filter at a cost of one gap; without gaps it takes two filters. A second gap in a row is
      // excluded, and a state that has just passed one dies unless the next channel is wanted.
      if (limits_.gaps && width > 0 && !gap && width < limits_.widest) go(Move::gap, width + 1, true, true, 1, 0, 0);
    }
  }

  std::vector<Piece> piecesAlong(std::uint64_t key, std::int64_t high) const {
    std::vector<std::array<Move, kMostInputs>> moves(layers_.size());
    // The keys link backwards only, so the moves are collected from the highest channel down and
    // turned into pieces in ascending order afterwards.
    for (std::int64_t channel = high; channel >= low_; --channel) {
      const Node& node = layers_[static_cast<std::size_t>(channel - low_)].at(key);
      moves[static_cast<std::size_t>(channel - low_)] = node.moves;
      key = node.before;
    }
    std::vector<Piece> pieces;
    for (std::size_t input = 0; input < wishes_.size(); ++input) {
      const InputWish& wish = wishes_[input];
      std::optional<Piece> open;
      for (std::int64_t channel = low_; channel <= high; ++channel) {
        const Move move = moves[static_cast<std::size_t>(channel - low_)][input];
        // Any other move ends the open filter. This comes before the handling of `start`, which
        // would otherwise overwrite the piece before it is stored.
        if (open && move != Move::extend && move != Move::gap) {
          pieces.push_back(*open);
          open.reset();
        }
        if (move == Move::start) open = Piece{wish.input, channel, 0, false, wish.lteLimit};
        // The band is the number of channels after the first: from 21 to 24 it becomes 3. A gap
        // counts too, since the filter passes it. The search allows both moves only with an open
        // filter, so `open` is set.
        if (move == Move::extend || move == Move::gap) open->band = channel - open->first;
        if (move == Move::convert) pieces.push_back({wish.input, channel, 0, true, wish.lteLimit});
      }
      if (open) pieces.push_back(*open);
    }
    return pieces;
  }

  const std::vector<InputWish>& wishes_;
  std::function<bool(std::int64_t)> placeable_;
  Limits limits_;
  std::int64_t low_ = 0;
  std::vector<Layer> layers_;
};

// The cheapest way to give each row its own column (rows ≤ columns): the
// Hungarian method with potentials. Gives the column of each row.
std::vector<std::size_t> cheapestAssignment(const std::vector<std::vector<std::int64_t>>& cost) {
  const std::size_t rows = cost.size();
  // Has to precede front(), which needs at least one row.
  if (rows == 0) return {};
  const std::size_t columns = cost.front().size();
  // A quarter of the range leaves headroom for the additions and subtractions of potentials.
  constexpr std::int64_t kInfinite = std::numeric_limits<std::int64_t>::max() / 4;
  std::vector<std::int64_t> u(rows + 1, 0), v(columns + 1, 0);
  // Rows and columns count from 1 here. Row 0 in `rowOf` marks a free column, and column 0 is a
  // helper that holds the row being placed.
  std::vector<std::size_t> rowOf(columns + 1, 0), way(columns + 1, 0);
  for (std::size_t row = 1; row <= rows; ++row) {
    rowOf[0] = row;
    std::size_t column = 0;
    std::vector<std::int64_t> least(columns + 1, kInfinite);
    std::vector<bool> used(columns + 1, false);
    // Grows a tree of columns from the new row until it reaches a free one. This needs at least as
    // many columns as rows; otherwise there is none to reach.
    do {
      used[column] = true;
      const std::size_t current = rowOf[column];
      std::int64_t delta = kInfinite;
      std::size_t nextColumn = 0;
      for (std::size_t j = 1; j <= columns; ++j) {
        if (used[j]) continue;
        // The cost less both potentials. It stays at or above zero, and at zero for pairs already
        // matched, which is why the smallest step outward is also the cheapest.
        const std::int64_t reduced = cost[current - 1][j - 1] - u[current] - v[j];
        if (reduced < least[j]) {
          least[j] = reduced;
          way[j] = column;
        }
        if (least[j] < delta) {
          delta = least[j];
          nextColumn = j;
        }
      }
      for (std::size_t j = 0; j <= columns; ++j) {
        if (used[j]) {
          // Shifting rows and columns of the tree by the same amount keeps its matched pairs at
          // zero and brings the next column down to zero.
          u[rowOf[j]] += delta;
          v[j] -= delta;
        } else {
          least[j] -= delta;
        }
      }
      column = nextColumn;
    } while (rowOf[column] != 0);
    // Walks back along `way` and moves each row over by one column, which frees a place for the
    // new row while every earlier row keeps one.
    do {
      const std::size_t previous = way[column];
      rowOf[column] = rowOf[previous];
      column = previous;
    } while (column != 0);
  }
  std::vector<std::size_t> assigned(rows, 0);
  for (std::size_t j = 1; j <= columns; ++j) {
    if (rowOf[j] != 0) assigned[rowOf[j] - 1] = j - 1;
  }
  return assigned;
}

class Planner {
 public:
  Planner(const OrvDeviceDsp& configuration, const Plan& plan, bool allowGaps)
      : configuration_(configuration),
        plan_(plan),
        table_(plan.buildLookUpTable()),
        allowGaps_(allowGaps),
        widest_(std::clamp<std::int64_t>(static_cast<std::int64_t>(configuration.slotAvailableBands.size()), 1, 15)),
        slots_(static_cast<std::int64_t>(configuration.slots.size())) {
    for (const Input& input : configuration.inputs) {
      // An active switch on a DAB input keeps the outputs below the DAB entry from use and refuses
      // a DAB filter.
      if (input.name.find("DAB") != std::string::npos && input.switchdab && input.switchdab->value) dabSwitch_ = true;
    }
  }

  FilterPlan run(const std::vector<WantedChannels>& wanted) {
    // Must run first: it may set `dab_`, which placeable() and the filter count below depend on.
    const std::vector<InputWish> wishes = wishesOf(wanted);
    if (wishes.size() > kMostInputs) {
      refuse(fill(t().fill_no_input, {std::to_string(wishes.back().input->id)}));
      // Even without other pieces, finish() still places an accepted DAB filter.
      return finish({});
    }
    std::int64_t count = 0;
    for (const InputWish& wish : wishes) count += static_cast<std::int64_t>(wish.channels.size());
    std::int64_t outputs = 0;
    for (std::int64_t channel = plan_.vhf.lower; channel <= plan_.uhf.upper; ++channel) outputs += placeable(channel);
    // Each wanted channel needs an output of its own, in place or converted. This check also gives
    // cheapestAssignment at least as many free channels as converted singles.
    if (count > outputs) {
      refuse(fill(t().fill_no_outputs, {std::to_string(count), std::to_string(outputs)}));
      return finish({});
    }
    const auto search = [&](bool gaps) {
      // A gap uses up an output without carrying a wanted channel. With 40 outputs and 37 wanted
      // channels, three gaps still leave a place for every converted single. The DAB filter takes
      // its slot off the limit beforehand.
      PlanSearch::Limits limits{widest_, gaps, slots_ - dabFilters(), outputs - count};
      return PlanSearch(wishes, [this](std::int64_t channel) { return placeable(channel); }, limits).run();
    };
    // Without gaps each channel can at least be converted or left idle and no limit applies, so
    // this search finds a plan.
    std::vector<Piece> pieces = search(false).value_or(std::vector<Piece>{});
    const std::int64_t needed = static_cast<std::int64_t>(pieces.size()) + dabFilters();
    if (needed > slots_) {
      // Too few filters: passing unwanted channels between wanted ones may do.
      std::optional<std::vector<Piece>> withGaps = search(true);
      if (allowGaps_ && withGaps) {
        pieces = std::move(*withGaps);
      } else {
        refuse(fill(allowGaps_ ? t().fill_too_many_gaps : withGaps ? t().fill_too_many : t().fill_too_many_drop,
                    {std::to_string(needed), std::to_string(slots_)}));
      }
    }
    return finish(std::move(pieces));
  }

 private:
  std::string name(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(table_.size())) return "#" + std::to_string(index);
    return table_[static_cast<std::size_t>(index)].name;
  }
  void refuse(const std::string& text) { unplaced_.push_back(text); }
  std::int64_t dabFilters() const { return dab_ ? 1 : 0; }

  // An output channel a filter may use: DAB only for the DAB filter; below
  // it nothing once a DAB filter or the DAB input's switch claims band III.
  bool placeable(std::int64_t channel) const {
    if (channel < plan_.vhf.lower || channel > plan_.uhf.upper || channel == plan_.dab.index) return false;
    return channel > plan_.dab.index || !(dab_ || dabSwitch_);
  }

  // Each input's accepted channels, each once whatever the operands; DAB set apart.
  std::vector<InputWish> wishesOf(const std::vector<WantedChannels>& wanted) {
    std::map<std::int64_t, std::set<std::int64_t>> byInput;
    // Repeated entries for one input merge, and the set removes duplicates and sorts. PlanSearch
    // relies on ascending channels for its binary search and for the lowest and highest channel.
    for (const WantedChannels& wish : wanted) byInput[wish.input].insert(wish.channels.begin(), wish.channels.end());
    std::vector<InputWish> wishes;
    for (const auto& [id, channels] : byInput) {
      const Input* input = nullptr;
      for (const Input* candidate : configuration_.getAvailableInputs()) {
        if (candidate->id == id) input = candidate;
      }
      if (input == nullptr) {
        refuse(fill(t().fill_no_input, {std::to_string(id)}));
        continue;
      }
      // The pieces keep this pointer into the configuration, so the configuration must outlive the
      // run.
      InputWish wish{input, {}, configuration_.lteLimitFor(input->id, plan_)};
      const AcceptedChannels range = acceptedChannels(configuration_, plan_, *input);
      const std::int64_t high = static_cast<std::int64_t>(Slot::getMaxChannels(plan_, input->type));
      const std::int64_t dab = plan_.dab.index;
      for (const std::int64_t channel : channels) {
        // The order of the tests picks the text: `high` is the end of the band without LTE, so a
        // channel that passes here and still exceeds range.last is cut off by the LTE limit alone.
        if (channel < range.first || channel > high || channel >= static_cast<std::int64_t>(table_.size())) {
          refuse(fill(t().fill_out_of_range, {name(channel), input->name, name(range.first), name(range.last)}));
        } else if (channel == dab && !configuration_.supportDAB) {
          refuse(fill(t().fill_no_dab, {name(channel), input->name}));
        } else if (channel > range.last) {
          refuse(fill(t().fill_above_lte, {name(channel), input->name, range.lte, name(range.last)}));
        } else if (channel != dab) {
          wish.channels.push_back(channel);
        } else if (!dab_ && !dabSwitch_) {
          // DAB stays on DAB: one filter for it, and only without the DAB input's switch.
          dab_ = Piece{input, dab, 0, false, wish.lteLimit};
        } else {
          refuse(fill(t().fill_no_output, {name(channel), input->name}));
        }
      }
      // An input left with no channel, or with DAB only, does not count towards the limit of
      // inputs.
      if (!wish.channels.empty()) wishes.push_back(std::move(wish));
    }
    return wishes;
  }

  // The outputs of the converted singles: of the free channels, the
  // cheapest set by (above the LTE limit, outside its own band, beside a
  // taken channel, distance).
  std::vector<std::int64_t> convertedOutputs(const std::vector<Piece>& pieces) const {
    std::vector<bool> taken(table_.size() + 1, false);
    std::vector<const Piece*> converted;
    for (const Piece& piece : pieces) {
      if (piece.converted) {
        // finish() hands out the outputs in this same order of pieces.
        converted.push_back(&piece);
        continue;
      }
      for (std::int64_t channel = piece.first; channel <= piece.first + piece.band; ++channel) {
        taken[static_cast<std::size_t>(channel)] = true;
      }
    }
    std::vector<std::int64_t> free;
    for (std::int64_t channel = plan_.vhf.lower; channel <= plan_.uhf.upper; ++channel) {
      if (placeable(channel) && !taken[static_cast<std::size_t>(channel)]) free.push_back(channel);
    }
    const std::int64_t dab = plan_.dab.index;
    const auto besideTaken = [&](std::int64_t channel) {
      const auto takenAt = [&](std::int64_t at) {
        // The DAB entry counts as taken whether or not a DAB filter exists, so outputs next to it
        // cost more.
        return at == dab || (at >= 0 && at < static_cast<std::int64_t>(taken.size()) && taken[static_cast<std::size_t>(at)]);
      };
      return takenAt(channel - 1) || takenAt(channel + 1);
    };
    std::vector<std::vector<std::int64_t>> cost;
    for (const Piece* piece : converted) {
      std::vector<std::int64_t> row;
      for (const std::int64_t out : free) {
        // Each criterion has its own magnitude, so a lesser one does not outweigh a greater. For a
        // channel at 30 in its own band, output 33 beside a taken channel costs 1003 and output 40
        // with free neighbours only 10, so 40 wins.
        row.push_back((out > piece->lteLimit ? 1'000'000'000 : 0) + ((out < dab) != (piece->first < dab) ? 1'000'000 : 0) +
                      (besideTaken(out) ? 1'000 : 0) + std::abs(out - piece->first));
      }
      cost.push_back(std::move(row));
    }
    std::vector<std::int64_t> outputs;
    for (const std::size_t column : cheapestAssignment(cost)) outputs.push_back(free[column]);
    return outputs;
  }

  FilterPlan finish(std::vector<Piece> pieces) {
    // Added before sorting, so the DAB filter competes for a slot by its channel like the others.
    if (dab_) pieces.push_back(*dab_);
    const std::vector<std::int64_t> converted = convertedOutputs(pieces);
    std::vector<std::pair<Piece, PlannedFilter>> placed;
    std::size_t next = 0;
    for (const Piece& piece : pieces) {
      // A filter in place puts out the channels it takes in; only a converted one moves.
      const std::int64_t out = piece.converted ? converted[next++] : piece.first;
      placed.push_back({piece, {piece.input->id, piece.first, out, piece.band}});
    }
    // Filter 1 takes the lowest channel.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
      // The input id settles equal channels, so the numbering does not depend on the order of the
      // search.
      return std::tie(a.first.first, a.first.input->id) < std::tie(b.first.first, b.first.input->id);
    });
    FilterPlan result;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const Piece& piece = placed[i].first;
      // Since the list is sorted, the filters without a slot are those with the highest channels.
      if (static_cast<std::int64_t>(i) < slots_) {
        result.filters.push_back(placed[i].second);
      } else {
        refuse(fill(t().fill_no_filter, {channelsText(table_, piece.first, piece.band), piece.input->name}));
      }
    }
    // Moves the texts out, which leaves the planner without them: it is meant for a single run.
    result.unplaced = std::move(unplaced_);
    return result;
  }

  const OrvDeviceDsp& configuration_;
  const Plan& plan_;
  std::vector<LookUpTableElement> table_;
  bool allowGaps_;
  std::int64_t widest_;
  std::int64_t slots_;
  bool dabSwitch_ = false;
  std::optional<Piece> dab_;  // the DAB filter, when one is asked for and may be placed
  std::vector<std::string> unplaced_;
};

}  // namespace

AcceptedChannels acceptedChannels(const OrvDeviceDsp& configuration, const Plan& plan, const Input& input) {
  AcceptedChannels range;
  range.first = static_cast<std::int64_t>(Slot::getMinChannels(plan, input.type));
  range.last = static_cast<std::int64_t>(Slot::getMaxChannels(plan, input.type));
  const std::int64_t limit = configuration.lteLimitFor(input.id, plan);
  // `lte` is filled only when the limit really shortens the band; a limit at or above its end
  // leaves it empty, and acceptedChannelsText chooses its wording by that.
  if (limit < range.last) {
    range.last = limit;
    range.lte = limit == plan.lte.index5G ? "5G" : "4G";
  }
  return range;
}

std::string acceptedChannelsText(const OrvDeviceDsp& configuration, const Plan& plan, const Input& input) {
  const AcceptedChannels range = acceptedChannels(configuration, plan, input);
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  // Band 0 asks for the text of a single channel.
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
    // Slots beyond the plan are only switched off and keep their old input and channels. Filters
    // beyond the last slot are ignored.
    slot.enable = i < plan.filters.size();
    if (!slot.enable) continue;
    const PlannedFilter& filter = plan.filters[i];
    slot.inNum = filter.input;
    slot.inIndex = filter.inIndex;
    slot.outIndex = filter.outIndex;
    slot.bandIndex = filter.band;
  }
}
