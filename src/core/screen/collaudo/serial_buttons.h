#pragma once
// The ten buttons of the station panel that move the serial number, each
// active only while the result stays in its range.

#include <array>
#include <optional>
#include <string_view>

struct SerialButton {
  enum class When { below, atMost, above };
  std::string_view label;
  int change;
  When when;
  int limit;

  bool allows(int serial) const;
  // The new serial number; nothing when the button does nothing at `serial`.
  std::optional<int> apply(int serial) const;
};

inline constexpr std::array<SerialButton, 10> kSerialButtons{{
    {"+1", 1, SerialButton::When::below, 65535},
    {"-1", -1, SerialButton::When::above, 0},
    {"+10", 10, SerialButton::When::below, 65525},
    {"-10", -10, SerialButton::When::above, 10},
    {"+100", 100, SerialButton::When::atMost, 65435},
    {"-100", -100, SerialButton::When::above, 100},
    {"+1000", 1000, SerialButton::When::atMost, 64535},
    {"-1000", -1000, SerialButton::When::above, 1000},
    {"+10000", 10000, SerialButton::When::atMost, 55535},
    {"-10000", -10000, SerialButton::When::above, 10000},
}};

// The button with that label; nullptr for none.
const SerialButton* serialButton(std::string_view label);
