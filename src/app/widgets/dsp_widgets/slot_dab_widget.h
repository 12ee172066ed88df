#pragma once
#include <QWidget>

// Stands in the settings list for a slot that must not be shown: full width,
// no height, nothing to tap.
class SlotDabWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SlotDabWidget(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }
};
