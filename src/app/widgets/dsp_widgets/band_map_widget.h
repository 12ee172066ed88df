#pragma once
// The band map on screen (drawn by BandMapPainter). Hovering a bar shows the
// filter's summary; clicking it asks for its editor.

#include <QWidget>
#include <cstdint>
#include <optional>

#include "models/band_map.h"
#include "widgets/dsp_widgets/band_map_painter.h"

class BandMapWidget : public QWidget {
  Q_OBJECT
 public:
  using Lane = BandMapPainter::Lane;

  explicit BandMapWidget(QWidget* parent = nullptr);

  void setMap(BandMap map);
  // One filter drawn over the others, which fade (the slot editor's strip).
  void setHighlighted(std::optional<std::int64_t> number);
  std::optional<std::int64_t> highlighted() const { return highlighted_; }
  const BandMap& map() const { return map_; }
  // Where a filter's bar is drawn (empty when it is not).
  QRect barRect(std::int64_t number, Lane lane) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void filterClicked(std::int64_t number);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  BandMapPainter painter() const;
  const BandMapFilter* filterAt(const QPoint& point) const;
  QString summary(const BandMapFilter& filter) const;

  BandMap map_;
  std::optional<std::int64_t> highlighted_;
};
