#pragma once
// What a screen shows, as the widget tests look for it.

#include <QLabel>
#include <QString>
#include <QWidget>

#include "widgets/nfc_widgets/result_alert.h"

// The visible one of the screen's children of that type and name; null
// while none shows.
template <class Widget>
Widget* shownChild(const QWidget* screen, const char* name) {
  for (Widget* child : screen->findChildren<Widget*>(name)) {
    if (child->isVisible()) return child;
  }
  return nullptr;
}

// The text of the label of that name inside `parent`, or "<no NAME>".
inline QString labelText(const QWidget* parent, const char* name) {
  const auto* label = parent != nullptr ? parent->findChild<QLabel*>(name) : nullptr;
  return label != nullptr ? label->text() : QString("<no %1>").arg(name);
}

// The result alert a service screen shows, if any.
inline ResultAlert* shownResult(const QWidget* screen) { return shownChild<ResultAlert>(screen, "resultAlert"); }
