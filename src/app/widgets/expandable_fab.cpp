/*
 * Shows a main button in the bottom right corner that fans out action buttons along a quarter
 * circle and gives way to a close button. A tap flips the open state and starts two animations:
 * the controller moves the fan's progress t_ between 0 and 1, the other scales and fades the main
 * button. Their ticks end in relayout(), which derives positions, turns, opacities and the click
 * mask from the current state. The buttons themselves only paint the look they are given and
 * report clicks.
 */
#include "widgets/expandable_fab.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>

#include "app_theme.h"
#include "utils/debug_console.h"

namespace {
constexpr char kTag[] = "expandable_fab";
constexpr int kCloseArea = 70;
constexpr int kCloseIcon = 35;
constexpr int kMainSize = 96;  // a large floating action button
constexpr int kMainIcon = 60;
constexpr int kActionSize = 76;  // icon 60 plus the icon button's padding
constexpr double kCornerInset = 4.0;

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
  return curve;
}

// A curve applied only to part [begin, end] of the animation's time.
double interval(double u, double begin, double end, const QEasingCurve& curve) {
  // Needs begin < end. Time before the part counts as 0 and time after it as 1: for [0.25, 1.0], u
  // = 0.2 gives 0 and u = 0.625 gives 0.5, which then goes through the curve.
  const double local = std::clamp((u - begin) / (end - begin), 0.0, 1.0);
  if (local == 0.0 || local == 1.0) return local;
  return curve.valueForProgress(local);
}

// Stacks three ellipses, the largest first, each 3 to 1 pixels wider per side and 2.5 lower than
// the circle, so the shadow shows mostly below. The painter is left without a pen, so a caller
// that draws lines afterwards must set one.
void paintElevatedCircle(QPainter& painter, const QRectF& circle, const QColor& fill) {
  painter.setPen(Qt::NoPen);
  // A soft shadow for elevation 4.
  for (int i = 3; i >= 1; --i) {
    painter.setBrush(Colours::softShadow);
    painter.drawEllipse(circle.translated(0, 1.5).adjusted(-i, -i + 1, i, i + 1));
  }
  painter.setBrush(fill);
  painter.drawEllipse(circle);
}

// The round button that closes the fan: a close symbol in the primary colour.
class CloseFabButton : public QAbstractButton {
 public:
  CloseFabButton(QColor symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setObjectName("fabCloseButton");
    setFixedSize(kCloseArea, kCloseArea);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  QRectF circle() const {
    // 35 + 16 gives a circle of 51 centred in the 70 pixel widget. The same circle bounds painting
    // and clicks, so the corners do not react.
    const double d = kCloseIcon + 16.0;
    return {(width() - d) / 2.0, (height() - d) / 2.0, d, d};
  }
  bool hitButton(const QPoint& pos) const override {
    QPainterPath path;
    path.addEllipse(circle());
    return path.contains(pos);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintElevatedCircle(painter, circle(), isDown() ? Colours::grey200 : Colours::white);
    // The close symbol (x), drawn at icon size 35.
    const QPointF c = circle().center();
    const double h = kCloseIcon * 0.29;
    painter.setPen(QPen(symbol_, 3.5, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
    painter.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
  }

 private:
  QColor symbol_;
};

// The main button; the fab scales and fades it while the fan is open.
class MainFabButton : public QAbstractButton {
 public:
  MainFabButton(QIcon icon, QColor color, QWidget* parent)
      : QAbstractButton(parent), color_(std::move(color)) {
    setObjectName("fabMainButton");
    setIcon(icon);
    setFixedSize(kMainSize, kMainSize);
    setCursor(Qt::PointingHandCursor);
  }
  // Changes only what is painted; the widget keeps its full size, and hitButton() ignores the
  // scale.
  void setLook(double scale, double opacity) {
    scale_ = scale;
    opacity_ = opacity;
    update();
  }

 protected:
  bool hitButton(const QPoint& pos) const override {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 28, 28);
    return path.contains(pos);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    // Moves the origin to the centre before scaling; otherwise the button would shrink towards its
    // top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale_, scale_);
    painter.translate(-width() / 2.0, -height() / 2.0);
    const QRectF body = QRectF(rect()).adjusted(4, 3, -4, -5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::shadow);
    painter.drawRoundedRect(body.translated(0, 2), 28, 28);
    painter.setBrush(isDown() ? color_.darker(115) : color_);
    painter.drawRoundedRect(body, 28, 28);
    const QRect iconRect(static_cast<int>(body.center().x() - kMainIcon / 2.0),
                         static_cast<int>(body.center().y() - kMainIcon / 2.0), kMainIcon, kMainIcon);
    icon().paint(&painter, iconRect);
  }

 private:
  QColor color_;
  double scale_ = 1.0;
  double opacity_ = 1.0;
};
}  // namespace

ActionButton::ActionButton(std::function<void()> onPressed, QIcon icon, const CustomDefaults& customization,
                           QWidget* parent)
    : QAbstractButton(parent), onPressed_(std::move(onPressed)), color_(toQColor(customization.colorSecondary)) {
  setIcon(icon);
  setFixedSize(kActionSize, kActionSize);
  setCursor(Qt::PointingHandCursor);
  // The guard matters because calling an empty std::function throws. A click runs the callback and
  // leaves the fan's open state as it is.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
}

void ActionButton::setTurn(double degrees, double opacity) {
  turn_ = degrees;
  opacity_ = opacity;
  update();
}

bool ActionButton::hitButton(const QPoint& pos) const {
  QPainterPath path;
  path.addEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
  return path.contains(pos);
}

void ActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(turn_);
  painter.translate(-width() / 2.0, -height() / 2.0);
  const QRectF circle = QRectF(rect()).adjusted(3, 2, -3, -4);
  paintElevatedCircle(painter, circle, isDown() ? color_.darker(115) : color_);
  // At size 76 the circle is 70 wide, so the icon gets 54 and keeps 8 pixels on each side.
  const int iconSize = static_cast<int>(circle.width() - 16);
  const QRect iconRect(static_cast<int>(circle.center().x() - iconSize / 2.0),
                       static_cast<int>(circle.center().y() - iconSize / 2.0), iconSize, iconSize);
  icon().paint(&painter, iconRect);
}

QEasingCurve ExpandableFab::fastOutSlowIn() { return bezier(0.4, 0.0, 0.2, 1.0); }
QEasingCurve ExpandableFab::easeOutQuad() { return bezier(0.25, 0.46, 0.45, 0.94); }
QEasingCurve ExpandableFab::easeOut() { return bezier(0.25, 0.1, 0.25, 1.0); }
QEasingCurve ExpandableFab::easeInOut() { return bezier(0.42, 0.0, 0.58, 1.0); }

// The buttons show icons only, so these names are what a screen reader can announce.
void ExpandableFab::setButtonNames(const QString& open, const QString& close) {
  main_->setAccessibleName(open);
  close_->setAccessibleName(close);
}

ExpandableFab::ExpandableFab(QIcon icon, double distance, QList<ActionButton*> children,
                             const CustomDefaults& customization, QWidget* parent)
    : QWidget(parent),
      distance_(distance),
      children_(std::move(children)),
      _controller(new QVariantAnimation(this)),
      mainAnimation_(new QVariantAnimation(this)) {
  setObjectName("expandableFab");
  // Bottom to top: the close button, the fanned actions, the main button.
  close_ = new CloseFabButton(toQColor(customization.colorPrimary), this);
  for (int i = 0; i < children_.size(); ++i) {
    // Reparenting hands ownership to the fab and, as later siblings stack higher, puts the actions
    // above the close button. It also hides them until relayout() shows them.
    children_[i]->setParent(this);
    if (children_[i]->objectName().isEmpty()) children_[i]->setObjectName(QString("fabAction%1").arg(i));
  }
  main_ = new MainFabButton(std::move(icon), toQColor(customization.colorSecondary), this);
  main_->raise();
  connect(close_, &QAbstractButton::clicked, this, &ExpandableFab::_toggle);
  connect(main_, &QAbstractButton::clicked, this, &ExpandableFab::_toggle);

  // The controller stays linear because expandProgress() applies the easing; a curve here would
  // ease twice.
  _controller->setEasingCurve(QEasingCurve::Linear);
  connect(_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // t_ has to be stored before relayout(), which reads it through expandProgress(). At either
    // end the remembered curve is dropped, so the next run chooses its own.
    t_ = v.toDouble();
    if (t_ <= 0.0 || t_ >= 1.0) curveForward_.reset();
    relayout();
  });
  connect(_controller, &QAbstractAnimation::finished, this, [this] {
    curveForward_.reset();
    relayout();
  });

  mainAnimation_->setStartValue(0.0);
  mainAnimation_->setEndValue(1.0);
  mainAnimation_->setDuration(kDurationMs);
  connect(mainAnimation_, &QVariantAnimation::valueChanged, this, [this] { relayout(); });

  logInfo("FAB BUILD", kTag);
  relayout();
}

double ExpandableFab::expandProgress() const {
  if (t_ <= 0.0 || t_ >= 1.0) return t_;
  // Uses the curve chosen when the run began, even after a reversal midway. The two curves differ
  // at the same t_, so switching between them would make the fan jump.
  const bool forward = curveForward_.value_or(open_);
  return (forward ? fastOutSlowIn() : easeOutQuad()).valueForProgress(t_);
}

bool ExpandableFab::isAnimating() const { return _controller->state() == QAbstractAnimation::Running; }

// Spreads the actions evenly over 90 degrees, from straight left (0) to straight up (90): three of
// them get 0, 45 and 90. A single one gets 0, which also avoids dividing by zero.
double ExpandableFab::directionOf(int index) const {
  const int n = static_cast<int>(children_.size());
  if (n <= 1) return 0.0;
  return index * 90.0 / (n - 1);
}

QPointF ExpandableFab::fanOrigin() const { return {width() - kCornerInset, height() - kCornerInset}; }

// Gives the action's bottom right corner, not its centre. With distance 100, full progress and 45
// degrees, it lies about 70.7 pixels left of and above the origin.
QPointF ExpandableFab::childAnchor(int index) const {
  const double p = expandProgress();
  const double theta = qDegreesToRadians(directionOf(index));
  return fanOrigin() - QPointF(p * distance_ * std::cos(theta), p * distance_ * std::sin(theta));
}

// An animation that is not running counts as finished, which yields scaleTo_. Scaling takes the
// first half of the time, so on opening the button reaches 0.7 at u = 0.5.
double ExpandableFab::mainScale() const {
  const double u = mainAnimation_->state() == QAbstractAnimation::Running ? mainAnimation_->currentValue().toDouble()
                                                                          : 1.0;
  return scaleFrom_ + (scaleTo_ - scaleFrom_) * interval(u, 0.0, 0.5, easeOut());
}

// Fading waits for the first quarter of the time: on opening, the opacity starts to drop only
// after u = 0.25.
double ExpandableFab::mainOpacity() const {
  const double u = mainAnimation_->state() == QAbstractAnimation::Running ? mainAnimation_->currentValue().toDouble()
                                                                          : 1.0;
  return opacityFrom_ + (opacityTo_ - opacityFrom_) * interval(u, 0.25, 1.0, easeInOut());
}

void ExpandableFab::runController(double target) {
  _controller->stop();
  // A run reversed midway still has its curve and keeps it, since stop() before the end does not
  // emit finished.
  if (!curveForward_) curveForward_ = target > t_;
  // Like a controller running to a bound: the time left is the distance left.
  const int duration = static_cast<int>(std::lround(kDurationMs * std::abs(target - t_)));
  // Nothing is left to animate when t_ is already at the target, or so near that the time rounds
  // to 0 ms, so the end state is set directly. From t_ = 0.4 back to 0, a run takes 40% of
  // kDurationMs.
  if (duration <= 0) {
    t_ = target;
    curveForward_.reset();
    relayout();
    return;
  }
  {
    // Reconfiguring a stopped animation replays values at its old time; none
    // of them is the controller's.
    const QSignalBlocker quiet(_controller);
    _controller->setStartValue(t_);
    _controller->setEndValue(target);
    _controller->setDuration(duration);
    _controller->setCurrentTime(0);
  }
  // Must come after the blocker's scope, because the valueChanged and finished signals are what
  // move the fan.
  _controller->start();
}

void ExpandableFab::_toggle() {
  // The main button's implicit animations start from where they stand.
  const double scaleNow = mainScale();
  // Both values are read before the fields change and the animation stops, as a stopped one
  // reports its target. Tapped again at scale 0.85 while opening, the button grows from 0.85
  // instead of jumping to 0.7.
  const double opacityNow = mainOpacity();
  open_ = !open_;
  scaleFrom_ = scaleNow;
  opacityFrom_ = opacityNow;
  scaleTo_ = open_ ? 0.7 : 1.0;
  opacityTo_ = open_ ? 0.0 : 1.0;
  mainAnimation_->stop();
  // Restarts from 0 for the full kDurationMs, even on a reversal, whereas the controller's time
  // shrinks with the distance left.
  mainAnimation_->start();
  // Taps on the faded main button fall through to the close button under it.
  main_->setAttribute(Qt::WA_TransparentForMouseEvents, open_);
  logInfo("FAB BUILD", kTag);
  runController(open_ ? 1.0 : 0.0);
  relayout();
}

void ExpandableFab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Recomputes the whole layout from the current size and animation values and changes neither t_
// nor open_, so it can run on every tick and resize.
void ExpandableFab::relayout() {
  const int w = width();
  const int h = height();
  close_->move(w - kCloseArea, h - kCloseArea);
  main_->move(w - kMainSize, h - kMainSize);
  // The cast relies on the constructor storing a MainFabButton in main_.
  static_cast<MainFabButton*>(main_)->setLook(mainScale(), mainOpacity());

  const double p = expandProgress();
  QRegion visible(close_->geometry());
  visible += main_->geometry();
  for (int i = 0; i < children_.size(); ++i) {
    ActionButton* child = children_[i];
    const QPointF anchor = childAnchor(i);
    // Subtracting the size turns the anchor, a bottom right corner, into the top left one that
    // move() expects.
    child->move(static_cast<int>(std::lround(anchor.x())) - child->width(),
                static_cast<int>(std::lround(anchor.y())) - child->height());
    // Actions roll in as they travel: at progress 0.5 they are turned 45 degrees and half opaque,
    // at 1 upright and solid.
    child->setTurn((1.0 - p) * 90.0, p);
    child->setVisible(p > 0.0);
    // Hidden actions stay out of the mask, so a closed fan blocks no clicks beyond the main
    // button's own rectangle. The mask is built from rectangles; each button's hitButton() narrows
    // it to the visible shape.
    if (p > 0.0) visible += child->geometry();
  }
  // Only the buttons take clicks; the rest of the area lets them through.
  setMask(visible);
}
