#pragma once
// The band map drawn: a frequency axis with the plan's segments (VHF and UHF
// on two stretches of their own, DAB marked), a lane for the filters' inputs
// and one for their outputs, a bar per filter labelled with its number and
// channels, a line from input to output where it converts, overlapping
// filters in red and hatched, the range the LTE setting forbids shaded.
// Hovering a bar shows the filter's summary; clicking it asks for its editor.

#include <QWidget>
#include <cstdint>
#include <optional>

#include "models/band_map.h"

class BandMapWidget : public QWidget {
  Q_OBJECT
 public:
  enum class Lane { input, output };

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
  double xOf(double mhz) const;
  QRect laneRect(Lane lane) const;
  const BandMapFilter* filterAt(const QPoint& point) const;
  bool overlaps(std::int64_t number) const;
  QString summary(const BandMapFilter& filter) const;

  BandMap map_;
  std::optional<std::int64_t> highlighted_;
};
