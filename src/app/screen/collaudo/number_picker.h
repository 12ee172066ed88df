#pragma once
// A horizontal number picker: the chosen value in the middle between its
// neighbours, each cell 60 wide and 50 high. A click on a neighbour, the
// wheel or the arrow keys move it by one step within its range.

#include <QWidget>

class HorizontalNumberPicker : public QWidget {
  Q_OBJECT
 public:
  HorizontalNumberPicker(int minimum, int maximum, int step, int value, QWidget* parent = nullptr);

  int value() const { return value_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int step() const { return step_; }
  // Clamped to the range; emits valueChanged when it changes.
  void setValue(int value);
  QSize sizeHint() const override { return {kCellWidth * 3, kCellHeight}; }

  static constexpr int kCellWidth = 60;
  static constexpr int kCellHeight = 50;

 Q_SIGNALS:
  void valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int minimum_;
  int maximum_;
  int step_;
  int value_;
};
