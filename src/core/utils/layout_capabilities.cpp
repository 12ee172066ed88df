/*
 * Looks a layout name up in a constant table by exact match and turns the record found into the
 * line for the log.
 */
#include "utils/layout_capabilities.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, LayoutCapabilities>, 3> kLayouts{{
    {"versione2", {.known = true, .generation = 2, .slotCoding = SlotCoding::kHzNarrowWidth}},
    {"versione3", {.known = true, .generation = 3, .slotCoding = SlotCoding::channelIndex, .holdsDabSlot = true}},
    {"versione5",
     {.known = true,
      .generation = 5,
      .slotCoding = SlotCoding::kHzWithShifts,
      .holdsDabSlot = true,
      .globalThreshold = true,
      .remoteSupplyVoltage = true,
      .dabSwitchRequired = true}},
}};

}  // namespace

LayoutCapabilities layoutCapabilities(std::string_view layoutName) {
  for (const auto& [name, capabilities] : kLayouts) {
    // The comparison is case-sensitive and wants the whole name, so "versione5" is found and
    // "Versione5" is not.
    if (name == layoutName) return capabilities;
  }
  // The defaults stand for an unknown layout: known is false and the slot coding is none.
  return {};
}

std::string layoutLogLine(const LayoutCapabilities& capabilities) {
  if (!capabilities.known) return "<<< CFG Versione NON riconosciuta >>>";
  return "<<< CFG Versione " + std::to_string(capabilities.generation) + " >>>";
}
