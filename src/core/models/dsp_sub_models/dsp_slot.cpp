#include "models/dsp_sub_models/dsp_slot.h"

Slot Slot::from(const Slot& source) {
  Slot copy = source;  // flags are held by value: the copy owns its own items
  copy.overlap.reset();
  return copy;
}
