#pragma once
// One model of the catalogue: a card with the model's icon, its name and, for
// a USB model, the attach mark, painted by the card itself: the start screen
// then styles and lays out one widget per model instead of four. Opened by a
// tap, or with Enter or Space once reached with Tab.

#include <QPixmap>
#include <memory>
#include <optional>

#include "models/orv_device.h"
#include "widgets/dsp_widgets/dsp_ui.h"

class DeviceCard : public DspUi::TappableCard {
  Q_OBJECT
 public:
  DeviceCard(const std::shared_ptr<OrvDevice>& entry, bool attached, QWidget* parent = nullptr);

  const std::shared_ptr<OrvDevice>& entry() const { return entry_; }
  QString leadingIconName() const { return leadingIcon_; }
  // Whether the USB model is attached; nothing for other types, which show no mark.
  std::optional<bool> attached() const { return attached_; }
  // The mark's icon; empty without a mark.
  QString attachIconName() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Where the icon, the name and the mark lie: a row inside the card's margins.
  QRect rowRect() const;

  std::shared_ptr<OrvDevice> entry_;
  QString name_;
  QString leadingIcon_;
  std::optional<bool> attached_;
  QPixmap leading_;
  QPixmap mark_;
};
