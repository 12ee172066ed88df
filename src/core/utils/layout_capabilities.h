#pragma once
// What the codec, the rules and the editors need to know about a memory
// layout, by its name: the only place that knows the layout names.

#include <string>
#include <string_view>

// How a filter slot stores its channels.
enum class SlotCoding {
  // An unknown layout: the codec cannot place a filter.
  none,
  // Input and output frequencies in kHz (32 bits), the band width in kHz (16 bits).
  kHzNarrowWidth,
  // One channel-index byte each for input, output and band; 255 switches the filter off.
  channelIndex,
  // Frequencies and band width in kHz (32 bits), the width less the model's
  // frequency offset, and a 16-bit word of shift settings.
  kHzWithShifts,
};

struct LayoutCapabilities {
  bool known = false;
  // The generation the log names ("CFG Versione 5").
  int generation = 0;
  SlotCoding slotCoding = SlotCoding::none;
  // A filter may carry the DAB band (a 16-bit band width cannot hold its width).
  bool holdsDabSlot = false;
  // One threshold byte for every input instead of one per input block; the
  // input blocks then have no "enabled" byte either.
  bool globalThreshold = false;
  // The remote supply's voltage (12/24 V) has its own byte.
  bool remoteSupplyVoltage = false;
  // The DAB input needs its pass switch in the layout and the model.
  bool dabSwitchRequired = false;

  bool frequencyCoded() const {
    return slotCoding == SlotCoding::kHzNarrowWidth || slotCoding == SlotCoding::kHzWithShifts;
  }
  // The slot's own "enabled" byte; channel-index slots switch off with 255 instead.
  bool slotEnableByte() const { return frequencyCoded(); }
  bool slotShiftFlags() const { return slotCoding == SlotCoding::kHzWithShifts; }
};

LayoutCapabilities layoutCapabilities(std::string_view layoutName);

// The codec's log line naming the layout: "<<< CFG Versione 5 >>>", or
// "<<< CFG Versione NON riconosciuta >>>" for an unknown one.
std::string layoutLogLine(const LayoutCapabilities& capabilities);
