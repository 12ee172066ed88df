// The rules the editors apply to the model: the settings list, slot overlap
// marks, free slots and the next free channel, input filters.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/json_record.h"

namespace {

constexpr std::string_view kTag = "orv_device_dsp";

}  // namespace

// Compares two copies from which the slot overlap marks and the attached plan list are cleared.
// checkSlotsOverlap rewrites those marks, so a model that has been listed still equals the same
// settings before listing. The lambda takes its argument by value, so neither model changes.
bool OrvDeviceDsp::sameSettings(const OrvDeviceDsp& other) const {
  const auto bare = [](OrvDeviceDsp model) {
    for (Slot& slot : model.slots) slot.overlap.reset();
    model.plans.reset();
    return model;
  };
  return bare(*this) == bare(other);
}

// Picks the plan at extras.plans.value from the attached list. Callers have to handle the empty
// result: the overlap checks then skip their plan rules, while getNextCH throws.
std::optional<Plan> OrvDeviceDsp::currentPlan() const {
  if (!plans) return std::nullopt;
  return plans->getPlan(extras.plans.value);
}

// Builds the rows in display order: info, supported inputs, outputs, extras, slots. Each row
// points into this model, so the rows stay valid only while the model lives and its vectors are
// not resized.
std::vector<DspSettingsRow> OrvDeviceDsp::getSettings() {
  std::vector<DspSettingsRow> rows;
  nlohmann::ordered_json logged = nlohmann::ordered_json::array();
  const auto add = [&](const std::string& group, auto* item, nlohmann::ordered_json itemJson,
                       std::optional<std::int64_t> id = std::nullopt) {
    rows.push_back(DspSettingsRow{group, item, id});
    nlohmann::ordered_json row{{"group", group}, {"item", std::move(itemJson)}};
    if (id) row["id"] = *id;
    logged.push_back(std::move(row));
  };

  add(t().info, &info, info.toLogJson());
  logInfo("OrvDeviceDsp.getSettings -> add info <" + info.name + ">", kTag);
  for (Input& input : inputs) {
    if (input.support) add(t().inputs, &input, json_record::write(input));
  }
  for (Output& output : outputs) add(t().outputs, &output, json_record::write(output));
  add(t().extras, &extras, json_record::write(extras));
  logInfo("OrvDeviceDsp.getSettings -> add extras <" + extras.name + ">", kTag);
  // The marks are refreshed before the slots are added, so the slot rows start out with current
  // ones.
  checkSlotsOverlap();
  for (Slot& slot : slots) add(t().slots, &slot, json_record::write(slot), slot.id);
  logInfo("OrvDeviceDsp.getSettings LISTONE: " + logged.dump(), kTag);
  return rows;
}

void OrvDeviceDsp::checkSlotsOverlap() {
  // Every mark gets a value here; the passes below only ever raise it to true.
  for (Slot& slot : slots) slot.overlap = false;

  // Two slots whose output bands share a channel.
  for (Slot& a : slots) {
    // Both orders of a pair are visited, so the result does not depend on outputsMeet being
    // symmetric.
    for (Slot& b : slots) {
      if (a.outputsMeet(b)) {
        a.overlap = true;
        b.overlap = true;
      }
    }
  }

  // Without a plan the marks of the first pass stand and both DAB passes are skipped.
  const std::optional<Plan> plan = currentPlan();
  if (!plan) return;
  const std::int64_t dab = plan->dab.index;

  // A slot sending the DAB band collides with every VHF output below it.
  for (Slot& s : slots) {
    if (!s.enable || s.outIndex != dab) continue;
    logInfo("there is DAB", kTag);
    for (Slot& p : slots) {
      // With the DAB entry at 40, a slot sending 40 and an enabled one sending 12 are both marked;
      // one sending 45 is not touched by this pass.
      if (p.enable && p.id != s.id && p.outIndex < dab) {
        p.overlap = true;
        s.overlap = true;
      }
    }
  }

  // The DAB input's pass switch occupies band III and the DAB entry.
  const std::int64_t dabInput = getInputIndexFromName("DAB");
  // 255 is taken as "no DAB input"; any other result indexes inputs directly and so must be a
  // position in it.
  if (dabInput != 255) {
    const Input& input = inputs[static_cast<std::size_t>(dabInput)];
    if (input.switchdab && input.switchdab->value) {
      for (Slot& slot : slots) {
        // The comparison includes the DAB entry itself, unlike the pass above, and a single slot
        // is enough for a mark.
        if (slot.enable && slot.outIndex <= dab) slot.overlap = true;
      }
    }
  }
}

std::vector<OrvDeviceDsp::SlotOverlap> OrvDeviceDsp::slotOverlaps() const {
  const std::optional<Plan> plan = currentPlan();
  return plan ? slotOverlaps(*plan) : std::vector<SlotOverlap>{};
}

// With singleSet the input at takefrom supplies the LTE choice for all inputs, otherwise input
// inNum does. For example, takefrom 1 and inNum 3 read input 1, and its value 2 selects
// availables[2]. An input position or value out of range leaves the setting text empty for
// getLteIndex.
std::int64_t OrvDeviceDsp::lteLimitFor(std::int64_t inNum, const Plan& plan) const {
  const std::int64_t position = extras.lte.singleSet ? extras.lte.takefrom : inNum;
  std::string setting;
  if (position >= 0 && position < static_cast<std::int64_t>(inputs.size())) {
    const std::int64_t value = inputs[static_cast<std::size_t>(position)].lte.value;
    if (value >= 0 && value < static_cast<std::int64_t>(extras.lte.availables.size())) {
      setting = extras.lte.availables[static_cast<std::size_t>(value)];
    }
  }
  return plan.getLteIndex(setting);
}

// Reports each pair of enabled slots at most once, because j starts after i. The DAB input's pass
// switch plays no part here, so checkSlotsOverlap can mark a slot that appears in no pair.
std::vector<OrvDeviceDsp::SlotOverlap> OrvDeviceDsp::slotOverlaps(const Plan& plan) const {
  std::vector<SlotOverlap> found;
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  // An index outside the lookup table becomes "#" and its number, such as "#57", so a pair can
  // still be named.
  const auto name = [&](std::int64_t index) {
    if (index >= 0 && index < static_cast<std::int64_t>(table.size())) return table[static_cast<std::size_t>(index)].name;
    std::string number("#");
    number += std::to_string(index);
    return number;
  };
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& a = slots[i];
    if (!a.enable) continue;
    for (std::size_t j = i + 1; j < slots.size(); ++j) {
      const Slot& b = slots[j];
      if (!b.enable) continue;
      if (a.outputsMeet(b)) {
        // Slot numbers are reported from 1: ids 0 and 3 become 1 and 4. The channel named is the
        // higher of the two output indexes.
        found.push_back({a.id + 1, b.id + 1, name(std::max(a.outIndex, b.outIndex))});
      } else if ((a.outIndex == plan.dab.index || b.outIndex == plan.dab.index) &&
                 std::min(a.outIndex, b.outIndex) < plan.dab.index) {
        // One slot sends DAB and the other lies below it, so the lower index names the channel
        // that collides: 40 and 12 give the name of 12.
        found.push_back({a.id + 1, b.id + 1, name(std::min(a.outIndex, b.outIndex))});
      }
    }
  }
  return found;
}

// Only the first pair in slot order is put into words, even when several exist.
std::optional<std::string> OrvDeviceDsp::overlapWarning() const {
  const std::vector<SlotOverlap> overlaps = slotOverlaps();
  if (overlaps.empty()) return std::nullopt;
  const SlotOverlap& first = overlaps.front();
  return fill(t().overlap_pair, {std::to_string(first.first), std::to_string(first.second), first.channel});
}

std::vector<Slot*> OrvDeviceDsp::getSlotsOfInput(const Input& input) {
  std::vector<Slot*> found;
  const std::optional<Plan> plan = currentPlan();
  for (Slot& slot : slots) {
    if (!slot.enable || slot.inNum != input.id) continue;
    logInfo("OrvDeviceDsp.getSlotsOfInput -> add slot <" + std::to_string(slot.id) + "> to input <" +
                std::to_string(input.id) + ">",
            kTag);
    // Without DAB support, slots receiving the DAB entry are held back from the result, though the
    // log line above has already named them.
    if (!supportDAB && plan && slot.inIndex == plan->dab.index) continue;
    found.push_back(&slot);
  }
  // The returned pointers refer to the slots themselves, so marks refreshed after the collection
  // are visible through them.
  checkSlotsOverlap();
  return found;
}

// Takes the first disabled slot and does nothing when all are in use.
void OrvDeviceDsp::assignFreeSlot(const Input& input, OrvDeviceType deviceType) {
  for (Slot& slot : slots) {
    if (slot.enable) continue;
    slot.inNum = input.id;
    // The slot is still disabled during this call, so its old output channel does not influence
    // the search. If getNextCH throws, the slot stays disabled.
    const std::int64_t channel = getNextCH(input, deviceType);
    slot.inIndex = channel;
    slot.outIndex = channel;
    slot.enable = true;
    return;
  }
}

std::int64_t OrvDeviceDsp::getNextCH(const Input& input, OrvDeviceType deviceType) const {
  const std::int64_t lteValue = input.lte.value;
  logWarning("getNextCH, inputType is " + toString(deviceType) + " and ltevalue=" + std::to_string(lteValue), kTag);
  const std::optional<Plan> plan = currentPlan();
  if (!plan) throw std::logic_error("getNextCH: no channel plan list attached");

  // The LTE filter caps the channels; USB devices number the two filters the other way round.
  std::int64_t limit = plan->uhf.upper;
  if (deviceType == OrvDeviceType::DSPUSB) {
    if (lteValue == 1) limit = plan->lte.index5G;
    if (lteValue == 2) limit = plan->lte.index4G;
  } else {
    if (lteValue == 2) limit = plan->lte.index5G;
    if (lteValue == 1) limit = plan->lte.index4G;
  }
  std::int64_t floor = plan->uhf.lower;
  // VHF replaces both bounds, which drops the LTE cap; VHFUHF lowers only the floor and keeps the
  // cap.
  if (input.type == InputType::VHF) {
    floor = plan->vhf.lower;
    limit = plan->vhf.upper;
  } else if (input.type == InputType::VHFUHF) {
    floor = plan->vhf.lower;
  }
  logInfo("floor=" + std::to_string(floor) + " maxval=" + std::to_string(limit), kTag);

  // The last enabled slot at or above the floor decides, not the highest channel.
  std::int64_t next = floor;
  const bool jumpsDab = input.type == InputType::VHFUHF || input.type == InputType::UHF;
  for (const Slot& slot : slots) {
    if (!slot.enable || slot.outIndex < floor) continue;
    // With DAB at 40 and a slot sending 39, VHFUHF and UHF inputs jump to 41, while other types
    // stay at 39.
    if (slot.outIndex + 1 == plan->dab.index) {
      next = jumpsDab ? slot.outIndex + 2 : slot.outIndex;
    } else {
      next = slot.outIndex + 1;
    }
  }
  logInfo("Found free index=" + std::to_string(next), kTag);
  // The cap comes last: a next channel of 61 under a limit of 60 gives 60.
  return std::min(next, limit);
}

std::vector<const Input*> OrvDeviceDsp::getAvailableInputs() const {
  std::vector<const Input*> available;
  for (const Input& input : inputs) {
    if (input.support && input.type != InputType::BAND) available.push_back(&input);
  }
  return available;
}

// An unknown name yields 0, which is no distinct error value; the error log is what tells it
// apart.
std::int64_t OrvDeviceDsp::getInputIdFromName(std::string_view name) const {
  for (const Input& input : inputs) {
    if (input.name == name) {
      logInfo("get id=" + std::to_string(input.id) + " from name=" + std::string(name), kTag);
      return input.id;
    }
  }
  logError("no Id from name=" + std::string(name), kTag);
  return 0;
}

// When "MAN" is absent the result is one past the last choice, so it matches no valid index.
std::int64_t OrvDeviceDsp::getBwManIndex() const {
  const auto& choices = extras.fir.availables;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == "MAN") return static_cast<std::int64_t>(i);
  }
  return static_cast<std::int64_t>(choices.size());
}
