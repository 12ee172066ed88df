/*
 * A picker that shows three numbers side by side, the current one in the middle and its neighbours
 * one step away. Mouse, wheel, keys and assistive tools all change it through setValue, which
 * clamps, repaints and announces the change, so none of them can leave the range. The
 * accessibility wrapper is supplied by a factory registered with the first picker and reads the
 * picker's values live.
 */
#include "screen/collaudo/number_picker.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {

// What assistive tools see: a spin box with its value, range and step.
class PickerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit PickerAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::SpinBox) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast picks the right base of two. Returned as a plain void pointer, the object's own
    // address would lead callers to the wrong part of it.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Value ? QString::number(picker()->value()) : QAccessibleWidget::text(type);
  }
  QVariant currentValue() const override { return picker()->value(); }
  void setCurrentValue(const QVariant& value) override { picker()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return picker()->maximum(); }
  QVariant minimumValue() const override { return picker()->minimum(); }
  QVariant minimumStepSize() const override { return picker()->step(); }

 private:
  HorizontalNumberPicker* picker() const { return static_cast<HorizontalNumberPicker*>(widget()); }
};

QAccessibleInterface* pickerAccessible(const QString& className, QObject* object) {
  // Null leaves the object to other factories. The name must equal the class name Qt reports, so
  // renaming the class means changing this string as well.
  if (className != QLatin1String("HorizontalNumberPicker") || !object->isWidgetType()) return nullptr;
  return new PickerAccessible(static_cast<QWidget*>(object));
}

}  // namespace

// std::clamp requires that minimum is not above maximum, so callers must pass an ordered range.
HorizontalNumberPicker::HorizontalNumberPicker(int minimum, int maximum, int step, int value, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), value_(std::clamp(value, minimum, maximum)) {
  // A static initialiser runs once, so the factory is installed once however many pickers are
  // made.
  static const bool factoryInstalled = (QAccessible::installFactory(pickerAccessible), true);
  (void)factoryInstalled;
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void HorizontalNumberPicker::setValue(int value) {
  // With a range of 0 to 10, a step of 3 and a value of 9, a step up asks for 12 and gets 10. The
  // next step down gives 7, so values need not stay on multiples of the step.
  value = std::clamp(value, minimum_, maximum_);
  // Compared after clamping, so pushing against a limit neither repaints nor emits.
  if (value == value_) return;
  value_ = value;
  update();
  QAccessibleValueChangeEvent changed(this, value_);
  QAccessible::updateAccessibility(&changed);
  Q_EMIT valueChanged(value_);
}

void HorizontalNumberPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  for (int cell = 0; cell < 3; ++cell) {
    // With value 5 and step 2 the cells show 3, 5 and 7.
    const int shown = value_ + (cell - 1) * step_;
    const QRect area(cell * kCellWidth, 0, kCellWidth, kCellHeight);
    const bool middle = cell == 1;
    if (middle) {
      painter.setPen(QPen(accent, 2));
      painter.drawLine(area.left() + 6, area.top() + 3, area.right() - 6, area.top() + 3);
      painter.drawLine(area.left() + 6, area.bottom() - 3, area.right() - 6, area.bottom() - 3);
    }
    // A neighbour outside the range is left blank, yet a click there still moves the value to the
    // limit through setValue.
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
  // Division by the cell width gives the cell; a press on the middle one changes nothing.
  const int cell = static_cast<int>(event->position().x()) / kCellWidth;
  if (cell == 0) setValue(value_ - step_);
  if (cell == 2) setValue(value_ + step_);
}

void HorizontalNumberPicker::wheelEvent(QWheelEvent* event) {
  // Sideways movement counts only when there is no vertical one. Just the sign is used, so each
  // event moves one step however large its delta.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (delta > 0) setValue(value_ + step_);
  if (delta < 0) setValue(value_ - step_);
  // Accepted at a limit too, so the wheel does not start scrolling a surrounding area.
  event->accept();
}

void HorizontalNumberPicker::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: setValue(value_ - step_); break;
    case Qt::Key_Right:
    case Qt::Key_Up: setValue(value_ + step_); break;
    // Other keys go to the base class, so they can still reach the parent widget.
    default: QWidget::keyPressEvent(event);
  }
}
