/*
 * Paints a whole catalogue card in one widget: the model's icon at the left, its name in the
 * middle and, for a USB model, a coloured mark at the right. The constructor prepares the pixmaps,
 * and whether attached_ holds a value then decides both the size hint and the painting. The
 * constants are shared by measuring and painting, so the two have to change together.
 */
#include "screen/devices_browser/device_card.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "app_theme.h"
#include "widgets/material_icons.h"

namespace {

constexpr int kIconSize = 24;
constexpr int kSideMargin = 16;
constexpr int kTopMargin = 12;
constexpr int kSpacing = 24;

QString iconNameOf(OrvDeviceType type) {
  switch (type) {
    case OrvDeviceType::DSPBRDG:
      return "gas_meter";
    case OrvDeviceType::DSPUSB:
      return "usb";
    default:
      return "settings_input_antenna";
  }
}

QString markIconName(bool attached) { return attached ? "check_circle" : "cancel"; }

}  // namespace

DeviceCard::DeviceCard(const std::shared_ptr<OrvDevice>& entry, bool attached, QWidget* parent)
    : DspUi::TappableCard(parent),
      entry_(entry),
      name_(QString::fromStdString(entry->name)),
      leadingIcon_(iconNameOf(entry->type)) {
  setObjectName("deviceCard");
  setProperty("deviceName", name_);
  setAccessibleName(name_);
  const qreal ratio = devicePixelRatioF();
  leading_ = MaterialIcons::pixmap(leadingIcon_, Colours::grey600, kIconSize, ratio);
  // For other types the attached argument is ignored and attached_ stays empty, which means no
  // mark rather than "not attached".
  if (entry->type == OrvDeviceType::DSPUSB) {
    attached_ = attached;
    mark_ = MaterialIcons::pixmap(markIconName(attached), attached ? Colours::green : Colours::red, kIconSize, ratio);
  }
}

QString DeviceCard::attachIconName() const { return attached_ ? markIconName(*attached_) : QString(); }

QSize DeviceCard::minimumSizeHint() const {
  const QMargins frame = contentsMargins();
  const QSize name = fontMetrics().size(0, name_);
  const int marks = attached_ ? 2 : 1;
  // Each icon takes 24 plus a gap of 24. With no frame and a name 100 wide, a USB card needs 32 +
  // 100 + 96 = 228, another card 180.
  const int width = frame.left() + frame.right() + 2 * kSideMargin + name.width() + marks * (kIconSize + kSpacing);
  const int height = frame.top() + frame.bottom() + 2 * kTopMargin + std::max(kIconSize, name.height());
  return {width, height};
}

QSize DeviceCard::sizeHint() const { return minimumSizeHint(); }

QRect DeviceCard::rowRect() const {
  return contentsRect().adjusted(kSideMargin, kTopMargin, -kSideMargin, -kTopMargin);
}

void DeviceCard::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that the icons and the name land on top of the card.
  DspUi::TappableCard::paintEvent(event);
  QPainter painter(this);
  const QRect row = rowRect();
  const int iconTop = row.top() + (row.height() - kIconSize) / 2;
  painter.drawPixmap(QPoint(row.left(), iconTop), leading_);
  QRect name(row.left() + kIconSize + kSpacing, row.top(), 0, row.height());
  // The name gives up the mark's width and gap only when there is a mark.
  name.setRight(row.right() - (attached_ ? kIconSize + kSpacing : 0));
  style()->drawItemText(&painter, name, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), name_,
                        QPalette::WindowText);
  // QRect::right() is the last pixel inside, hence the + 1: with right() at 215 the mark starts at
  // 192 and covers 192 to 215.
  if (attached_) painter.drawPixmap(QPoint(row.right() - kIconSize + 1, iconTop), mark_);
}
