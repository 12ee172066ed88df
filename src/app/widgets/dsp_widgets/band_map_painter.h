#pragma once
// The band map drawn on any paint device: a frequency axis with the plan's
// segments (VHF and UHF on two stretches of their own, DAB marked), a lane for
// the filters' inputs and one for their outputs (each as many bars high as
// its filters overlap, so none hides another), a bar per filter labelled
// with its number and channels, a line from input to output where it
// converts, overlapping or rule-breaking filters in the warning colour and
// hatched and outlined (so the map reads in grayscale too), the range the LTE
// setting forbids shaded. The widget and the installation report share it.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <cstdint>
#include <optional>

#include "models/band_map.h"

class QPainter;
class QPalette;

struct BandMapColours {
  QColor ink;       // text, axis, lines
  QColor bar;       // a filter's bar
  QColor barText;
  QColor warning;   // overlapping or rule-breaking filters
  QColor segment;   // VHF and UHF on the axis
  QColor dab;
  QColor lane;
  static BandMapColours from(const QPalette& palette);
};

class BandMapPainter {
 public:
  enum class Lane { input, output };

  // Height `map` needs, whatever its width: overlapping filters take
  // sub-lanes of their own.
  static double heightOf(const BandMap& map);

  BandMapPainter(const BandMap& map, QRectF area);

  double xOf(double mhz) const;
  QRectF laneRect(Lane lane) const;
  // Where a filter's bar is drawn (empty when the map has no such filter).
  QRectF barRect(std::int64_t number, Lane lane) const;
  // The filter whose bar is at `point`, if any.
  const BandMapFilter* filterAt(const QPointF& point) const;
  bool overlaps(std::int64_t number) const;

  // `highlighted`: one filter drawn over the others, which fade.
  void paint(QPainter& painter, const BandMapColours& colours, const QFont& font,
             std::optional<std::int64_t> highlighted = std::nullopt) const;

 private:
  void paintAxisAndLanes(QPainter& painter, const BandMapColours& colours) const;
  void paintBar(QPainter& painter, const BandMapColours& colours, const BandMapFilter& filter, Lane lane,
                std::optional<std::int64_t> highlighted) const;

  const BandMap& map_;
  QRectF area_;
  double lowStart_ = 174, lowEnd_ = 240, highStart_ = 470, highEnd_ = 862;
};
