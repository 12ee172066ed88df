/*
 * Turns a band map into geometry and draws it. xOf maps a frequency to a horizontal position,
 * laneRect places the two lanes, and barRect combines both into a filter's bar. Painting and hit
 * testing both go through barRect, so what is clicked matches what is drawn. paint lays down axis,
 * lanes and LTE range first, then the conversion lines, then the bars. Nothing is cached, so a
 * painter is cheap to build for each use, but the map must outlive it because it is held by
 * reference.
 */
#include "widgets/dsp_widgets/band_map_painter.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "app_theme.h"
#include "i18n/strings.h"
#include "qt_text.h"

namespace {

constexpr double kAxisHeight = 18;
constexpr double kRowHeight = 22;  // one bar's sub-lane
constexpr double kLanePadding = 4;
constexpr double kGap = 14;
constexpr double kMargin = 6;
constexpr double kGutter = 56;  // the lane names
// VHF and DAB take this share of the width, UHF the rest after a small break.
constexpr double kLowShare = 0.26;
constexpr double kBreak = 0.02;

// An empty lane still gets the height of one row: 0 or 1 rows give 22 + 4 = 26, and 2 rows give
// 48.
double laneHeight(std::int64_t rows) { return static_cast<double>(std::max<std::int64_t>(rows, 1)) * kRowHeight + kLanePadding; }

// Whole values lose their decimals and others get two: 470 becomes "470" and 177.5 becomes
// "177.50".
QString mhz(double value) { return QString::number(value, 'f', value == static_cast<int>(value) ? 0 : 2); }

}  // namespace

// The values are matched to the struct's fields by position, so reordering the fields means
// reordering this list as well. The warning red is fixed, while the other colours follow the
// palette.
BandMapColours BandMapColours::from(const QPalette& palette) {
  return {palette.color(QPalette::WindowText), palette.color(QPalette::Highlight),
          palette.color(QPalette::HighlightedText), Colours::red, palette.color(QPalette::Midlight),
          palette.color(QPalette::Mid), palette.color(QPalette::AlternateBase)};
}

// Fits the two stretches of the axis to the map's segments. A UHF segment replaces the default
// range, whereas the others can only widen the low one, which starts at 174 to 240. Without any
// segments the defaults from the header stand, so xOf still works.
BandMapPainter::BandMapPainter(const BandMap& map, QRectF area) : map_(map), area_(area) {
  for (const BandSegment& segment : map_.segments) {
    if (segment.kind == BandSegmentKind::uhf) {
      highStart_ = segment.span.low;
      highEnd_ = segment.span.high;
    } else {
      lowStart_ = std::min(lowStart_, segment.span.low);
      lowEnd_ = std::max(lowEnd_, segment.span.high);
    }
  }
}

// The axis is split halfway between the stretches, at (240 + 470) / 2 = 355 with the defaults. In
// the low part, 207 gives 0.26 * 33 / 66 = 0.13 of the width. In the high part, 666 gives 0.28 +
// 0.72 * 196 / 392 = 0.64. An area 640 wide has 640 - 12 - 56 = 572 for the axis, so 666 lands 62
// + 366 = 428 from the left.
double BandMapPainter::xOf(double mhz) const {
  const double width = std::max(1.0, area_.width() - 2 * kMargin - kGutter);
  double share = 0;
  if (mhz < (lowEnd_ + highStart_) / 2) {
    // The floor of 1 prevents a division by zero when a stretch has no width; the one in the high
    // branch does the same.
    share = kLowShare * (mhz - lowStart_) / std::max(1.0, lowEnd_ - lowStart_);
  } else {
    share = kLowShare + kBreak + (1 - kLowShare - kBreak) * (mhz - highStart_) / std::max(1.0, highEnd_ - highStart_);
  }
  // Clamping holds frequencies beyond the outer ends at the edge of the lanes, so a bar cannot run
  // into the lane names.
  return area_.left() + kMargin + kGutter + std::clamp(share, 0.0, 1.0) * width;
}

// Must add up the same parts laneRect stacks, or the output lane would be cut off. With one row in
// each lane: 12 + 18 + 26 + 14 + 26 = 96.
double BandMapPainter::heightOf(const BandMap& map) {
  return 2 * kMargin + kAxisHeight + laneHeight(map.inRows) + kGap + laneHeight(map.outRows);
}

// The output lane starts below the input lane, so its position depends on inRows. With one input
// row the lanes start 24 and 64 below the top of the area.
QRectF BandMapPainter::laneRect(Lane lane) const {
  const double inHeight = laneHeight(map_.inRows);
  const double top = area_.top() + kMargin + kAxisHeight + (lane == Lane::input ? 0 : inHeight + kGap);
  return {area_.left() + kMargin + kGutter, top, area_.width() - 2 * kMargin - kGutter,
          lane == Lane::input ? inHeight : laneHeight(map_.outRows)};
}

// Searches by filter number, not by index. The vertical place comes from the row the map assigned
// to the filter on that lane: row 1 starts 2 + 22 = 24 below the lane's top.
QRectF BandMapPainter::barRect(std::int64_t number, Lane lane) const {
  for (const BandMapFilter& filter : map_.filters) {
    if (filter.number != number) continue;
    const MhzSpan& span = lane == Lane::input ? filter.in : filter.out;
    const QRectF row = laneRect(lane);
    const double left = xOf(span.low);
    // A bar is at least 3 wide, so a very narrow span can still be seen and clicked.
    const double right = std::max(left + 3, xOf(span.high));
    const auto sub = static_cast<double>(lane == Lane::input ? filter.inRow : filter.outRow);
    return {left, row.top() + kLanePadding / 2 + sub * kRowHeight, right - left, kRowHeight - 2};
  }
  return {};
}

// Each bar is grown by 2 on every side to make thin ones easier to hit. Grown bars can overlap,
// and then the filter that comes first in the map wins. The result points into the map and is
// valid no longer than the map's filters are.
const BandMapFilter* BandMapPainter::filterAt(const QPointF& point) const {
  for (const BandMapFilter& filter : map_.filters) {
    for (const Lane lane : {Lane::input, Lane::output}) {
      if (barRect(filter.number, lane).adjusted(-2, -2, 2, 2).contains(point)) return &filter;
    }
  }
  return nullptr;
}

bool BandMapPainter::overlaps(std::int64_t number) const {
  return std::any_of(map_.overlapGroups.begin(), map_.overlapGroups.end(), [number](const auto& group) {
    return std::find(group.begin(), group.end(), number) != group.end();
  });
}

// save and restore bracket the whole drawing, so the caller's font, pen, opacity and antialiasing
// come back unchanged. Antialiasing is on for the slanted conversion lines alone; the rectangles
// stay crisp without it.
void BandMapPainter::paint(QPainter& painter, const BandMapColours& colours, const QFont& font,
                           std::optional<std::int64_t> highlighted) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QFont small = font;
  small.setPixelSize(10);
  painter.setFont(small);
  paintAxisAndLanes(painter, colours);
  // Conversions first, so the bars sit on top of their lines.
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const BandMapFilter& filter : map_.filters) {
    if (!filter.converts) continue;
    painter.setPen(QPen(colours.ink, 1, Qt::DashLine));
    // The line runs from the bottom of the input lane to the top of the output lane, centred on
    // the filter's two bars, and so crosses just the gap between the lanes.
    painter.drawLine(QPointF(barRect(filter.number, Lane::input).center().x(), laneRect(Lane::input).bottom()),
                     QPointF(barRect(filter.number, Lane::output).center().x(), laneRect(Lane::output).top()));
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const BandMapFilter& filter : map_.filters) {
    // Without a highlighted filter nothing fades. The opacity is set anew for each filter, so a
    // faded one does not affect the next.
    const bool faded = highlighted && *highlighted != filter.number;
    painter.setOpacity(faded ? 0.3 : 1.0);
    for (const Lane lane : {Lane::input, Lane::output}) paintBar(painter, colours, filter, lane, highlighted);
  }
  painter.restore();
}

// The edges of VHF and UHF and the DAB mark on a line of text, the segments
// under it (DAB darker over VHF), the two lanes and the LTE range.
void BandMapPainter::paintAxisAndLanes(QPainter& painter, const BandMapColours& colours) const {
  const QRectF labels(area_.left(), area_.top() + 1, area_.width(), 10);
  // Segments are painted in the map's order, so DAB shows over VHF when it comes after it in the
  // list.
  for (const BandSegment& segment : map_.segments) {
    const double left = xOf(segment.span.low);
    const double right = xOf(segment.span.high);
    const bool dab = segment.kind == BandSegmentKind::dab;
    painter.fillRect(QRectF(left, area_.top() + 13, right - left, 7), dab ? colours.dab : colours.segment);
    painter.setPen(colours.ink);
    const QRectF above(left, labels.top(), right - left, labels.height());
    if (dab) {
      // The text box is 12 wider on both sides than the segment, which leaves room for the name
      // when the segment itself is narrow.
      painter.drawText(above.adjusted(-12, 0, 12, 0), Qt::AlignCenter, "DAB");
    } else {
      painter.drawText(above, Qt::AlignLeft | Qt::AlignVCenter, mhz(segment.span.low));
      painter.drawText(above, Qt::AlignRight | Qt::AlignVCenter, mhz(segment.span.high));
    }
  }
  for (const Lane lane : {Lane::input, Lane::output}) {
    const QRectF row = laneRect(lane);
    painter.fillRect(row, colours.lane);
    painter.setPen(colours.ink);
    painter.drawText(QRectF(area_.left() + kMargin, row.top(), kGutter - 4, row.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, q(lane == Lane::input ? t().input : t().output));
  }
  // The LTE range: shaded and hatched across both lanes.
  if (map_.lteForbidden) {
    const double left = xOf(map_.lteForbidden->low);
    const double right = xOf(map_.lteForbidden->high);
    const double top = laneRect(Lane::input).top();
    // The shading starts at the top of the input lane and ends at the bottom of the output lane,
    // covering the gap too. It is painted before the bars, which stay readable on top.
    const QRectF shaded(left, top, right - left, laneRect(Lane::output).bottom() - top);
    painter.fillRect(shaded, Colours::lteShade);
    painter.fillRect(shaded, QBrush(Colours::lteHatch, Qt::BDiagPattern));
    painter.setPen(colours.ink);
    painter.drawText(shaded, Qt::AlignCenter, "LTE");
  }
}

// One filter's bar on one lane, with its number and channels.
void BandMapPainter::paintBar(QPainter& painter, const BandMapColours& colours, const BandMapFilter& filter, Lane lane,
                              std::optional<std::int64_t> highlighted) const {
  // Overlapping another filter and breaking a rule are marked in the same way; the drawing does
  // not tell them apart.
  const bool marked = overlaps(filter.number) || !filter.broken.empty();
  const QRectF bar = barRect(filter.number, lane);
  painter.fillRect(bar, marked ? colours.warning : colours.bar);
  // An empty optional never equals a number, so without a highlight no outline is drawn. The
  // outline lies outside the bar and leaves the inner one of a marked filter visible.
  if (highlighted == filter.number) {
    painter.setPen(QPen(colours.ink, 2));
    painter.drawRect(bar.adjusted(-2, -2, 1, 1));
  }
  // Not by colour alone: overlapping or broken filters are hatched and outlined.
  if (marked) {
    painter.fillRect(bar, QBrush(Colours::black, Qt::FDiagPattern));
    painter.setPen(QPen(Colours::black, 2));
    painter.drawRect(bar.adjusted(1, 1, -1, -1));
  }
  painter.setPen(colours.barText);
  // The number and the channels where they fit, the number alone otherwise.
  const QString number = QString::number(filter.number);
  const QString full = number + " " + q(lane == Lane::input ? filter.inChannels : filter.outChannels);
  const double room = bar.width() - 2;
  // The widths are measured with the painter's current font, the 10 pixel one set in paint, so the
  // choice fits what is really drawn.
  if (room >= painter.fontMetrics().horizontalAdvance(full)) {
    painter.drawText(bar, Qt::AlignCenter, full);
  } else if (room >= painter.fontMetrics().horizontalAdvance(number)) {
    painter.drawText(bar, Qt::AlignCenter, number);
  } else {
    // Too narrow for its number: the number beside it, in ink.
    painter.setPen(colours.ink);
    painter.drawText(QRectF(bar.right() + 1, bar.top(), 24, bar.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
  }
}
