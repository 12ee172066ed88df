#include "utils/layout_capabilities.h"

LayoutCapabilities layoutCapabilities(std::string_view layoutName) {
  if (layoutName == "versione2") return {.known = true, .frequencyCoded = true, .holdsDabSlot = false};
  if (layoutName == "versione3") return {.known = true, .frequencyCoded = false, .holdsDabSlot = true};
  if (layoutName == "versione5") {
    return {.known = true, .frequencyCoded = true, .holdsDabSlot = true, .bandwidthLessOffset = true};
  }
  return {};
}
