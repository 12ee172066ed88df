#pragma once
// A short message in the middle of the window: the given background colour,
// white text in size 20 after a USB icon (flavour key containing "usb") or an
// NFC icon. Green for success, red for failure. A new toast replaces the one
// still showing on the same window.

#include <QColor>
#include <QString>
#include <QWidget>

inline constexpr int kToastDurationMs = 3000;

// The toast is a child of `context`'s window named "toast"; its parts are
// "toastIcon" (property "iconName") and "toastText".
void showToast(QWidget* context, const QString& text, QColor colour);
