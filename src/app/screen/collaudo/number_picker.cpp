#include "screen/collaudo/number_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

HorizontalNumberPicker::HorizontalNumberPicker(int minimum, int maximum, int step, int value, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), value_(std::clamp(value, minimum, maximum)) {
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void HorizontalNumberPicker::setValue(int value) {
  value = std::clamp(value, minimum_, maximum_);
  if (value == value_) return;
  value_ = value;
  update();
  emit valueChanged(value_);
}

void HorizontalNumberPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  for (int cell = 0; cell < 3; ++cell) {
    const int shown = value_ + (cell - 1) * step_;
    const QRect area(cell * kCellWidth, 0, kCellWidth, kCellHeight);
    const bool middle = cell == 1;
    if (middle) {
      painter.setPen(QPen(accent, 2));
      painter.drawLine(area.left() + 6, area.top() + 3, area.right() - 6, area.top() + 3);
      painter.drawLine(area.left() + 6, area.bottom() - 3, area.right() - 6, area.bottom() - 3);
    }
    if (shown < minimum_ || shown > maximum_) continue;
    QFont font = this->font();
    font.setPixelSize(middle ? 22 : 16);
    font.setBold(middle);
    painter.setFont(font);
    painter.setPen(middle ? accent : palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignCenter, QString::number(shown));
  }
}

void HorizontalNumberPicker::mousePressEvent(QMouseEvent* event) {
  const int cell = static_cast<int>(event->position().x()) / kCellWidth;
  if (cell == 0) setValue(value_ - step_);
  if (cell == 2) setValue(value_ + step_);
}

void HorizontalNumberPicker::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (delta > 0) setValue(value_ + step_);
  if (delta < 0) setValue(value_ - step_);
  event->accept();
}

void HorizontalNumberPicker::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: setValue(value_ - step_); break;
    case Qt::Key_Right:
    case Qt::Key_Up: setValue(value_ + step_); break;
    default: QWidget::keyPressEvent(event);
  }
}
