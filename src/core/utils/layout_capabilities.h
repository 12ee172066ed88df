#pragma once
// What the codec and the rules need to know about a memory layout, by its
// name, in one place.

#include <string_view>

struct LayoutCapabilities {
  bool known = false;
  // Slots store frequencies in kHz ("versione2", "versione5") rather than channel indexes.
  bool frequencyCoded = false;
  // A filter may carry the DAB band: "versione2" stores band widths in 16 bits,
  // too few for the DAB band's width.
  bool holdsDabSlot = false;
  // Slot band widths are stored less the description's frequency offset.
  bool bandwidthLessOffset = false;
};

LayoutCapabilities layoutCapabilities(std::string_view layoutName);
