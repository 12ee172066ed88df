/*
 * Derives ten shades from one base colour. Each colour is split into its red, green and blue
 * bytes, each byte is moved towards 255 or 0 by a factor, and the bytes are packed again.
 */
#include "utils/theme_helper.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// std::round rounds halves away from zero.
int roundHalfAwayFromZero(double value) { return static_cast<int>(std::round(value)); }

std::uint32_t channel(std::uint32_t color, int shift) { return (color >> shift) & 0xFFu; }

template <class Transform>
std::uint32_t mapChannels(std::uint32_t color, Transform transform) {
  const auto r = static_cast<std::uint32_t>(transform(static_cast<int>(channel(color, 16))));
  const auto g = static_cast<std::uint32_t>(transform(static_cast<int>(channel(color, 8))));
  const auto b = static_cast<std::uint32_t>(transform(static_cast<int>(channel(color, 0))));
  // The shifts rely on each transform returning 0 to 255; a larger value would spill into the
  // neighbouring channel.
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

std::uint32_t ColorSwatch::operator[](int key) const {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return shades[i];
  }
  throw std::out_of_range("ColorSwatch: no shade " + std::to_string(key));
}

// 100 with factor 0.2 gives 100 + 155 * 0.2 = 131.
int ThemeHelper::tintValue(int value, double factor) {
  return std::clamp(roundHalfAwayFromZero(value + ((255 - value) * factor)), 0, 255);
}

// Rounds the amount taken away, not the result: 5 with factor 0.5 loses 3 and gives 2.
int ThemeHelper::shadeValue(int value, double factor) {
  return std::clamp(value - roundHalfAwayFromZero(value * factor), 0, 255);
}

std::uint32_t ThemeHelper::tintColor(std::uint32_t color, double factor) {
  return mapChannels(color, [factor](int v) { return tintValue(v, factor); });
}

std::uint32_t ThemeHelper::shadeColor(std::uint32_t color, double factor) {
  return mapChannels(color, [factor](int v) { return shadeValue(v, factor); });
}

ColorSwatch ThemeHelper::generateMaterialColor(std::uint32_t color) {
  ColorSwatch swatch;
  swatch.value = color;
  // The order must match ColorSwatch::keys, since lookup pairs them by index. Index 5 is the base
  // colour unchanged, so it keeps its own alpha.
  swatch.shades = {
      tintColor(color, 0.9),  tintColor(color, 0.8),  tintColor(color, 0.6),  tintColor(color, 0.4),
      tintColor(color, 0.2),  color,                  shadeColor(color, 0.1), shadeColor(color, 0.2),
      shadeColor(color, 0.3), shadeColor(color, 0.4),
  };
  return swatch;
}
