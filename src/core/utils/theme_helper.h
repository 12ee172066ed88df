#pragma once
// Material colour swatches built from one base colour. Colours are 32-bit
// ARGB words.

#include <array>
#include <cstdint>

// Ten shades keyed 50, 100, 200 ... 900; the 500 shade is the base colour.
struct ColorSwatch {
  static constexpr std::array<int, 10> keys{50, 100, 200, 300, 400, 500, 600, 700, 800, 900};

  std::uint32_t value = 0;  // the base colour, also shade 500
  std::array<std::uint32_t, 10> shades{};

  // Throws std::out_of_range for a key that is not one of the ten.
  std::uint32_t operator[](int key) const;
};

class ThemeHelper {
 public:
  static ColorSwatch generateMaterialColor(std::uint32_t color);
  // Moves each of red, green and blue towards 255 by factor; alpha becomes 255.
  static std::uint32_t tintColor(std::uint32_t color, double factor);
  // Moves each of red, green and blue towards 0 by factor; alpha becomes 255.
  static std::uint32_t shadeColor(std::uint32_t color, double factor);
  static int tintValue(int value, double factor);
  static int shadeValue(int value, double factor);
};
