#pragma once
// The look of the application, built from the flavour record: a palette and
// one style sheet whose colours come from the primary colour's swatch.

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>

#include "global_var.h"
#include "utils/theme_helper.h"

// A 32-bit ARGB word as a QColor.
inline QColor toQColor(std::uint32_t argb) { return QColor::fromRgba(argb); }

namespace AppTheme {

ColorSwatch primarySwatch(const CustomDefaults& values);
// The theme's dark primary colour: shade 700 of the primary swatch.
QColor primaryDark(const CustomDefaults& values);
QPalette palette(const CustomDefaults& values);
QString styleSheet(const CustomDefaults& values);
// A card's look under that selector: rounded, with its elevation drawn as
// borders. A blurred shadow effect per card would be rendered off-screen at
// every repaint, and the settings list holds dozens of cards.
QString cardStyle(const QString& selector, const QColor& background);

}  // namespace AppTheme
