#pragma once
// A short message in the middle of the window: white text in size 20 after a
// USB icon (flavour key containing "usb") or an NFC icon, on green for a
// success and red for a failure. A new message replaces the one still showing
// on the same window, in the same toast.

#include <QString>
#include <QWidget>

inline constexpr int kToastDurationMs = 3000;

// The toast is a child of `context`'s window named "toast"; its parts are
// "toastIcon" (property "iconName") and "toastText"; its property "success"
// selects the colour in the style sheet.
void showToast(QWidget* context, const QString& text, bool success);
