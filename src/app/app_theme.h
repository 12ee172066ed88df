#pragma once
// The look of the application, built from the flavour record: a palette and
// one style sheet whose colours come from the primary colour's swatch.

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <QString>
#include <QVariant>
#include <cstdint>

#include "global_var.h"
#include "utils/theme_helper.h"

// The named colours of the look (Material shades). Widgets, painters and the
// style sheet take theirs from here; only the flavour's primary and text
// colours come from the flavour record.
namespace Colours {
inline const QColor blue{0x21, 0x96, 0xF3};        // accents: sliders, switches, main buttons
inline const QColor blueDark{0x19, 0x76, 0xD2};    // text buttons
inline const QColor lightBlue{0x90, 0xCA, 0xF9};   // a filter's marks
inline const QColor skyBlue{0x81, 0xD4, 0xFA};     // headers of the factory values
inline const QColor green{0x4C, 0xAF, 0x50};       // success, adding
inline const QColor greenDark{0x38, 0x8E, 0x3C};   // a pressed green button
inline const QColor lightGreen{0x90, 0xEE, 0x90};  // the unit is attached
inline const QColor red{0xF4, 0x43, 0x36};         // warnings and failures
inline const QColor paleRed{0xFD, 0xEC, 0xEA};     // a flagged row on paper
inline const QColor rust{0xC8, 0x32, 0x00};        // the unit is not attached
inline const QColor orange{0xFF, 0x98, 0x00};      // "stay close"
inline const QColor yellow{0xFF, 0xEB, 0x3B};      // a wrong device
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor grey50{0xFA, 0xFA, 0xFA};
inline const QColor grey200{0xEE, 0xEE, 0xEE};
inline const QColor grey300{0xE0, 0xE0, 0xE0};     // a switched-off panel
inline const QColor grey400{0xBD, 0xBD, 0xBD};     // switched-off marks, rules
inline const QColor grey500{0x9E, 0x9E, 0x9E};     // disabled controls
inline const QColor grey600{0x75, 0x75, 0x75};
inline const QColor grey700{0x61, 0x61, 0x61};     // secondary text
inline const QColor grey850{0x32, 0x32, 0x32};     // the snack bar
inline const QColor grey900{0x21, 0x21, 0x21};     // body text
inline const QColor black{0x00, 0x00, 0x00};
// Black at a strength, over what lies beneath.
inline const QColor scrim{0x00, 0x00, 0x00, 138};       // the page behind an open side menu
inline const QColor shadow{0x00, 0x00, 0x00, 40};       // under a switch's knob, a floating button
inline const QColor softShadow{0x00, 0x00, 0x00, 18};   // one ring of a floating button's shadow
inline const QColor halo{0x00, 0x00, 0x00, 230};        // behind white text on a light colour
inline const QColor lteShade{0x00, 0x00, 0x00, 30};     // the LTE range on a band map
inline const QColor lteHatch{0x00, 0x00, 0x00, 60};     // its hatching, legible without colour
}  // namespace Colours

// A 32-bit ARGB word as a QColor.
inline QColor toQColor(std::uint32_t argb) { return QColor::fromRgba(argb); }

namespace AppTheme {

ColorSwatch primarySwatch(const CustomDefaults& values);
// The theme's dark primary colour: shade 700 of the primary swatch.
QColor primaryDark(const CustomDefaults& values);
QPalette palette(const CustomDefaults& values);
// The application's one style sheet. Widgets that change look with their
// state (a switched-off filter, a warning mark) carry a property the sheet
// selects on, and restyle() applies it: a per-widget style sheet would
// re-style all of a panel's children each time.
QString styleSheet(const CustomDefaults& values);
void restyle(QWidget* widget, const char* property, const QVariant& value);

}  // namespace AppTheme
