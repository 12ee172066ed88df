#pragma once
// A filter switched on for a test: from input 1, channels in … in + width to
// out … out + width.

#include <cstddef>
#include <cstdint>

#include "models/orv_device_dsp.h"

inline Slot& enableFilter(OrvDeviceDsp& device, std::size_t index, std::int64_t in, std::int64_t out,
                          std::int64_t width = 0) {
  Slot& slot = device.slots.at(index);
  slot.enable = true;
  slot.inNum = 1;
  slot.inIndex = in;
  slot.outIndex = out;
  slot.bandIndex = width;
  return slot;
}
