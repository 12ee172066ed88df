/*
 * Finds a panel button by its label and moves the serial number by its step where its limit
 * allows: "+100" turns 65435 into 65535 but gives nothing at 65436.
 */
#include "screen/collaudo/serial_buttons.h"

bool SerialButton::allows(int serial) const {
  switch (when) {
    case When::below: return serial < limit;
    case When::atMost: return serial <= limit;
    case When::above: return serial > limit;
  }
  return false;
}

std::optional<int> SerialButton::apply(int serial) const {
  if (!allows(serial)) return std::nullopt;
  return serial + change;
}

const SerialButton* serialButton(std::string_view label) {
  for (const SerialButton& button : kSerialButtons) {
    if (button.label == label) return &button;
  }
  return nullptr;
}
