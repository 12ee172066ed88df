#include "widgets/dsp_widgets/info_dsp_widget.h"

#include <QHBoxLayout>
#include <QLabel>

#include "i18n/strings.h"
#include "utils/debug_console.h"

using DspUi::qs;

namespace {
constexpr char kTag[] = "InfoDspWidget";

QLabel* valueLabel(const QString& text, QWidget* parent, int pixelSize = 14) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}
}  // namespace

InfoDspWidget::InfoDspWidget(const Info& info, const CustomDefaults& customization, QWidget* parent)
    : DspUi::TappableCard(parent) {
  setObjectName("infoPanel");
  logInfo("name=" + info.name + " hw=" + std::to_string(info.hw) + " fw=" + std::to_string(info.fw) +
              " serial=" + std::to_string(info.serial),
          kTag);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(DspUi::makeNameBlock(qs(info.name), customization, this));
  auto* rows = new DspUi::RowsColumn(this);
  rows->setObjectName("rows");
  if (info.hw == 0 && info.fw == 0) {
    auto* hint = valueLabel(qs(t().readtogetinfo), rows);
    hint->setObjectName("readToGetInfo");
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->setMinimumHeight(60);
    static_cast<QBoxLayout*>(rows->layout())->addWidget(hint);
  } else {
    rows->addRow("hw", "HW:", valueLabel(qs(releaseText(info.hw)), rows));
    rows->addRow("fw", "FW:", valueLabel(qs(releaseText(info.fw)), rows));
    rows->addRow("serial", qs(t().serial) + ":",
                 valueLabel(info.serial == 0 ? QString("?") : QString::number(info.serial), rows));
    if (info.barcode.find('?') == std::string::npos)
      rows->addRow("barcode", qs(t().barcode) + ":", valueLabel(qs(info.barcode), rows, 12));
  }
  row->addWidget(rows, 1);
  connect(this, &DspUi::TappableCard::tapped, this, [] { logInfo("tap on info: no editor", kTag); });
}
