#pragma once
// The Material Icons font (Debian's fonts-material-design-icons-iconfont).
// Icons are drawn by their ligature name: "home", "nfc", "usb", "email" ...
// When the font is not installed, icons fall back to the name's first letter
// so every control still shows something.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

namespace MaterialIcons {

// Loads the font once; true when it is available.
bool available();
// The icon font at the given pixel size (the application font without it).
QFont font(int pixelSize);
// The text to draw with font(): the ligature name, or its first letter
// (upper case) when the font is missing.
QString glyphText(const QString& name);
// One icon as a square pixmap of `pixelSize`.
QPixmap pixmap(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio = 1.0);
// The same as a QIcon for buttons and actions.
QIcon icon(const QString& name, const QColor& colour, int pixelSize = 24);
// Makes a label show the icon; its "iconName" property keeps the name.
void setLabelIcon(QLabel* label, const QString& name, const QColor& colour, int pixelSize);

}  // namespace MaterialIcons
