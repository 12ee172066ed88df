#include "widgets/dsp_widgets/band_map_widget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "i18n/strings.h"

namespace {

constexpr int kAxisHeight = 18;
constexpr int kLaneHeight = 26;
constexpr int kGap = 14;
constexpr int kMargin = 6;
constexpr int kGutter = 56;  // the lane names
// VHF and DAB take this share of the width, UHF the rest after a small break.
constexpr double kLowShare = 0.26;
constexpr double kBreak = 0.02;

QString q(const std::string& text) { return QString::fromStdString(text); }

QString mhz(double value) { return QString::number(value, 'f', value == static_cast<int>(value) ? 0 : 2); }

}  // namespace

BandMapWidget::BandMapWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("bandMap");
  setMouseTracking(true);
  setAccessibleName(q(t().band_map));
}

void BandMapWidget::setMap(BandMap map) {
  map_ = std::move(map);
  setAccessibleDescription(QString::number(map_.filters.size()) + " x " + q(t().slot) + ", " + q(map_.planName));
  update();
}

void BandMapWidget::setHighlighted(std::optional<std::int64_t> number) {
  highlighted_ = number;
  update();
}

QSize BandMapWidget::sizeHint() const { return {640, minimumSizeHint().height()}; }

QSize BandMapWidget::minimumSizeHint() const { return {320, 2 * kMargin + kAxisHeight + 2 * kLaneHeight + kGap}; }

double BandMapWidget::xOf(double mhz) const {
  const double width = std::max(1, this->width() - 2 * kMargin - kGutter);
  double lowStart = 174;
  double lowEnd = 240;
  double highStart = 470;
  double highEnd = 862;
  for (const BandSegment& segment : map_.segments) {
    if (segment.kind == BandSegmentKind::uhf) {
      highStart = segment.span.low;
      highEnd = segment.span.high;
    } else {
      lowStart = std::min(lowStart, segment.span.low);
      lowEnd = std::max(lowEnd, segment.span.high);
    }
  }
  double share = 0;
  if (mhz < (lowEnd + highStart) / 2) {
    share = kLowShare * (mhz - lowStart) / std::max(1.0, lowEnd - lowStart);
  } else {
    share = kLowShare + kBreak + (1 - kLowShare - kBreak) * (mhz - highStart) / std::max(1.0, highEnd - highStart);
  }
  return kMargin + kGutter + std::clamp(share, 0.0, 1.0) * width;
}

QRect BandMapWidget::laneRect(Lane lane) const {
  const int top = kMargin + kAxisHeight + (lane == Lane::input ? 0 : kLaneHeight + kGap);
  return {kMargin + kGutter, top, width() - 2 * kMargin - kGutter, kLaneHeight};
}

QRect BandMapWidget::barRect(std::int64_t number, Lane lane) const {
  for (const BandMapFilter& filter : map_.filters) {
    if (filter.number != number) continue;
    const MhzSpan& span = lane == Lane::input ? filter.in : filter.out;
    const QRect row = laneRect(lane);
    const int left = static_cast<int>(xOf(span.low));
    const int right = std::max(left + 3, static_cast<int>(xOf(span.high)));
    return {left, row.top() + 2, right - left, row.height() - 4};
  }
  return {};
}

bool BandMapWidget::overlaps(std::int64_t number) const {
  return std::any_of(map_.overlapGroups.begin(), map_.overlapGroups.end(), [number](const auto& group) {
    return std::find(group.begin(), group.end(), number) != group.end();
  });
}

QString BandMapWidget::summary(const BandMapFilter& filter) const {
  QString text = q(t().slot) + " " + QString::number(filter.number) + ": " + q(filter.inChannels) + " (" +
                 mhz(filter.in.low) + "-" + mhz(filter.in.high) + " MHz)";
  if (filter.converts) {
    text += " -> " + q(filter.outChannels) + " (" + mhz(filter.out.low) + "-" + mhz(filter.out.high) + " MHz)";
  }
  for (const auto& group : map_.overlapGroups) {
    if (std::find(group.begin(), group.end(), filter.number) == group.end()) continue;
    for (const std::int64_t other : group) {
      if (other != filter.number) text += "\n" + q(fill(t().overlap_mark, {std::to_string(other), filter.outChannels}));
    }
  }
  for (const BandRule rule : filter.broken) {
    switch (rule) {
      case BandRule::outsidePlan:
        text += "\n" + q(fill(t().plan_lacks_mark, {t().slot + " " + std::to_string(filter.number)}));
        break;
      case BandRule::overDab:
        text += "\n" + q(t().band_over_dab);
        break;
      case BandRule::pastLteLimit:
        text += "\n" + q(t().band_past_lte);
        break;
    }
  }
  return text;
}

const BandMapFilter* BandMapWidget::filterAt(const QPoint& point) const {
  for (const BandMapFilter& filter : map_.filters) {
    for (const Lane lane : {Lane::input, Lane::output}) {
      if (barRect(filter.number, lane).adjusted(-2, -2, 2, 2).contains(point)) return &filter;
    }
  }
  return nullptr;
}

void BandMapWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QPalette& colours = palette();
  const QColor ink = colours.color(QPalette::WindowText);
  const QColor accent = colours.color(QPalette::Highlight);
  const QColor warning(0xF4, 0x43, 0x36);
  QFont small = font();
  small.setPixelSize(10);
  painter.setFont(small);

  // Axis: the segments with their edges.
  for (const BandSegment& segment : map_.segments) {
    const int left = static_cast<int>(xOf(segment.span.low));
    const int right = static_cast<int>(xOf(segment.span.high));
    const bool dab = segment.kind == BandSegmentKind::dab;
    const QRect band(left, kMargin + (dab ? 9 : 0), right - left, dab ? 7 : 8);
    painter.fillRect(band, dab ? colours.color(QPalette::Mid) : colours.color(QPalette::Midlight));
    painter.setPen(ink);
    if (dab) painter.drawText(band.adjusted(0, -9, 0, 0), Qt::AlignCenter, "DAB");
    else painter.drawText(QRect(left, kMargin, right - left, 9), Qt::AlignLeft | Qt::AlignTop, mhz(segment.span.low));
  }
  for (const Lane lane : {Lane::input, Lane::output}) {
    const QRect row = laneRect(lane);
    painter.fillRect(row, colours.color(QPalette::AlternateBase));
    painter.setPen(ink);
    painter.drawText(QRect(kMargin, row.top(), kGutter - 4, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     q(lane == Lane::input ? t().input : t().output));
  }
  // The LTE range: shaded and hatched across both lanes.
  if (map_.lteForbidden) {
    const int left = static_cast<int>(xOf(map_.lteForbidden->low));
    const int right = static_cast<int>(xOf(map_.lteForbidden->high));
    const QRect shaded(left, laneRect(Lane::input).top(), right - left, laneRect(Lane::output).bottom() - laneRect(Lane::input).top());
    painter.fillRect(shaded, QColor(0, 0, 0, 30));
    painter.fillRect(shaded, QBrush(QColor(0, 0, 0, 60), Qt::BDiagPattern));
    painter.setPen(ink);
    painter.drawText(shaded, Qt::AlignCenter, "LTE");
  }
  // Conversions first, so the bars sit on top of their lines.
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const BandMapFilter& filter : map_.filters) {
    if (!filter.converts) continue;
    painter.setPen(QPen(ink, 1, Qt::DashLine));
    painter.drawLine(barRect(filter.number, Lane::input).center().x(), laneRect(Lane::input).bottom(),
                     barRect(filter.number, Lane::output).center().x(), laneRect(Lane::output).top());
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const BandMapFilter& filter : map_.filters) {
    const bool marked = overlaps(filter.number) || !filter.broken.empty();
    const bool faded = highlighted_ && *highlighted_ != filter.number;
    painter.setOpacity(faded ? 0.3 : 1.0);
    for (const Lane lane : {Lane::input, Lane::output}) {
      const QRect bar = barRect(filter.number, lane);
      painter.fillRect(bar, marked ? warning : accent);
      if (highlighted_ == filter.number) {
        painter.setPen(QPen(ink, 2));
        painter.drawRect(bar.adjusted(-2, -2, 1, 1));
      }
      // Not by colour alone: overlapping or broken filters are hatched and outlined.
      if (marked) {
        painter.fillRect(bar, QBrush(Qt::black, Qt::FDiagPattern));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(bar.adjusted(1, 1, -1, -1));
      }
      painter.setPen(colours.color(QPalette::HighlightedText));
      // The number and the channels where they fit, the number alone otherwise.
      const QString number = QString::number(filter.number);
      const QString full = number + " " + q(lane == Lane::input ? filter.inChannels : filter.outChannels);
      const int room = bar.width() - 2;
      if (room >= painter.fontMetrics().horizontalAdvance(full)) {
        painter.drawText(bar, Qt::AlignCenter, full);
      } else if (room >= painter.fontMetrics().horizontalAdvance(number)) {
        painter.drawText(bar, Qt::AlignCenter, number);
      }
    }
  }
}

void BandMapWidget::mousePressEvent(QMouseEvent* event) {
  if (highlighted_) return QWidget::mousePressEvent(event);  // a strip: nothing to open
  if (const BandMapFilter* filter = filterAt(event->position().toPoint())) {
    Q_EMIT filterClicked(filter->number);
    return;
  }
  QWidget::mousePressEvent(event);
}

bool BandMapWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (const BandMapFilter* filter = filterAt(help->pos())) {
      QToolTip::showText(help->globalPos(), summary(*filter), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}
