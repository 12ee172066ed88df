#include "widgets/dsp_widgets/info_dsp_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <nlohmann/json.hpp>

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

InfoDspWidget::InfoDspWidget(const Info& info, QWidget* parent) : DspUi::TappableCard(parent), info_(info) {
  setObjectName("infoPanel");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  connect(this, &DspUi::TappableCard::tapped, this, [] { logInfo("tap on info: no editor", kTag); });
}

void InfoDspWidget::rebind(const Info& info) {
  info_ = info;
  build();
}

void InfoDspWidget::build() {
  const Info& info = info_;
  // Unchanged values leave the panel as it is.
  const std::string shown = info.toLogJson().dump();
  QHBoxLayout* row = freshContent(shown, qs(info.name));
  if (row == nullptr) return;
  auto* rows = new DspUi::RowsColumn(content());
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
}
