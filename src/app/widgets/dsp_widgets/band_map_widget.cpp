/*
 * Shows a band map as a widget and answers the mouse. The widget owns the map and the highlighted
 * number; geometry, hit testing and drawing are left to a BandMapPainter made afresh for each call
 * from the current map and size. setMap and setHighlighted store their value and schedule a
 * repaint. A press on a bar emits filterClicked, and hovering shows a summary as a tooltip.
 */
#include "widgets/dsp_widgets/band_map_widget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "i18n/strings.h"
#include "qt_text.h"

BandMapWidget::BandMapWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("bandMap");
  setMouseTracking(true);
  setAccessibleName(q(t().band_map));
}

void BandMapWidget::setMap(BandMap map) {
  // The row counts must be compared before map_ is replaced. They decide the height, so a change
  // in either has to tell the layout; otherwise a repaint is enough.
  const bool taller = map.inRows != map_.inRows || map.outRows != map_.outRows;
  map_ = std::move(map);
  if (taller) updateGeometry();
  setAccessibleDescription(QString::number(map_.filters.size()) + " x " + q(t().slot) + ", " + q(map_.planName));
  update();
}

void BandMapWidget::setHighlighted(std::optional<std::int64_t> number) {
  highlighted_ = number;
  update();
}

QSize BandMapWidget::sizeHint() const { return {640, minimumSizeHint().height()}; }

// The height follows the map's rows, which is why setMap calls updateGeometry: one row in each
// lane needs 96, and a second input row makes it 118.
QSize BandMapWidget::minimumSizeHint() const { return {320, static_cast<int>(BandMapPainter::heightOf(map_))}; }

BandMapPainter BandMapWidget::painter() const { return BandMapPainter(map_, QRectF(rect())); }

QRect BandMapWidget::barRect(std::int64_t number, Lane lane) const {
  // Rounds outward to whole pixels, so the result contains the entire bar.
  return painter().barRect(number, lane).toAlignedRect();
}

// The output side is added when the filter converts, and each warning goes on a line of its own.
QString BandMapWidget::summary(const BandMapFilter& filter) const {
  QString text = q(t().slot) + " " + QString::number(filter.number) + ": " + q(filter.inChannels) + " (" +
                 q(spanText(filter.in)) + ")";
  if (filter.converts) text += " -> " + q(filter.outChannels) + " (" + q(spanText(filter.out)) + ")";
  for (const std::string& warning : map_.warningsOf(filter)) text += "\n" + q(warning);
  return text;
}

const BandMapFilter* BandMapWidget::filterAt(const QPoint& point) const { return painter().filterAt(point); }

void BandMapWidget::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  painter().paint(canvas, BandMapColours::from(palette()), font(), highlighted_);
}

void BandMapWidget::mousePressEvent(QMouseEvent* event) {
  // Passing the press to QWidget leaves it ignored, so a parent widget can react to it. The same
  // happens below for a press beside the bars.
  if (highlighted_) return QWidget::mousePressEvent(event);  // a strip: nothing to open
  if (const BandMapFilter* filter = filterAt(event->position().toPoint())) {
    Q_EMIT filterClicked(filter->number);
    return;
  }
  QWidget::mousePressEvent(event);
}

// Tooltips are handled here because the text depends on the bar under the pointer. Away from a bar
// a tooltip still showing is hidden, and returning true ends the event in both cases.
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
