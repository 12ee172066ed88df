#pragma once
// The Material Icons font (Debian's fonts-material-design-icons-iconfont).
// Icons are named by their ligature: "home", "nfc", "usb", "email" ... The
// screens' icons are drawn by code point straight from the font file; any
// other name by its ligature. When the font is not installed, icons fall back
// to the name's first letter so every control still shows something.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;

namespace MaterialIcons {

// The icons drawn by their code point (the screens' icons).
QStringList codepointIconNames();
// One icon as a square pixmap of `pixelSize`.
QPixmap pixmap(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio = 1.0);
// The same as a QIcon for buttons and actions.
QIcon icon(const QString& name, const QColor& colour, int pixelSize = 24);
// Makes a label show the icon; its "iconName" property keeps the name.
void setLabelIcon(QLabel* label, const QString& name, const QColor& colour, int pixelSize);

}  // namespace MaterialIcons
