#pragma once
// The expandable action button of the device manager: a main button in the
// bottom-right corner that fans out a few ActionButtons on a quarter circle.
// The control covers the area it is given but only its buttons take clicks.

#include <QAbstractButton>
#include <QEasingCurve>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "global_var.h"

class QVariantAnimation;

// A round button in the flavour's accent colour. The fan turns and fades it
// while it flies out.
class ActionButton : public QAbstractButton {
  Q_OBJECT
 public:
  ActionButton(std::function<void()> onPressed, QIcon icon, const CustomDefaults& customization,
               QWidget* parent = nullptr);
  QSize sizeHint() const override { return {76, 76}; }
  void setTurn(double degrees, double opacity);
  double turnDegrees() const { return turn_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  std::function<void()> onPressed_;
  QColor color_;
  double turn_ = 0.0;
  double opacity_ = 1.0;
};

class ExpandableFab : public QWidget {
  Q_OBJECT
 public:
  ExpandableFab(QIcon icon, double distance, QList<ActionButton*> children, const CustomDefaults& customization,
                QWidget* parent = nullptr);

  void _toggle();
  // What assistive tools call the button that opens the fan and the one that closes it.
  void setButtonNames(const QString& open, const QString& close);

  bool isOpen() const { return open_; }
  // The controller's own value, 0.0 (closed) to 1.0 (open), linear in time.
  double controllerValue() const { return t_; }
  // The controller's value through the active curve: the fan's progress.
  double expandProgress() const;
  bool isAnimating() const;
  // Direction of child i in degrees: 0 is left of the corner, 90 above it.
  double directionOf(int index) const;
  // The point fanned children are measured from: 4 px left of and above the corner.
  QPointF fanOrigin() const;
  // Where child i's bottom-right corner stands for the current progress.
  QPointF childAnchor(int index) const;
  QAbstractButton* mainButton() const { return main_; }
  QAbstractButton* closeButton() const { return close_; }
  const QList<ActionButton*>& fanChildren() const { return children_; }
  double mainScale() const;
  double mainOpacity() const;

  // Curves and duration of the animations.
  static QEasingCurve fastOutSlowIn();
  static QEasingCurve easeOutQuad();
  static QEasingCurve easeOut();
  static QEasingCurve easeInOut();
  static constexpr int kDurationMs = 250;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  void runController(double target);

  double distance_;
  QList<ActionButton*> children_;
  bool open_ = false;
  double t_ = 0.0;
  // The curve direction is chosen when the controller leaves an end and kept
  // until it reaches one, so a reversal mid-way does not jump.
  std::optional<bool> curveForward_;
  QVariantAnimation* _controller;
  QVariantAnimation* mainAnimation_;
  double scaleFrom_ = 1.0, scaleTo_ = 1.0, opacityFrom_ = 1.0, opacityTo_ = 1.0;
  QAbstractButton* close_;
  QAbstractButton* main_;
};
