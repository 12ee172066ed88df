/*
 * Turns a copy of the unit's Info into read-only rows; the constructor and rebind() both end in
 * build(), and a tap is only logged.
 */
#include "widgets/dsp_widgets/info_dsp_widget.h"

#include <QHBoxLayout>

#include "i18n/strings.h"
#include "utils/debug_console.h"

using DspUi::qs;

namespace {
constexpr char kTag[] = "InfoDspWidget";

// The unit's identity can be selected and copied.
DspUi::PanelRow valueRow(const QString& name, const QString& label, const QString& text, int pixelSize = 14) {
  return DspUi::PanelRow::textRow(name, label, text, pixelSize, true);
}
}  // namespace

InfoDspWidget::InfoDspWidget(const Info& info, QWidget* parent) : DspUi::TappableCard(parent), info_(info) {
  setObjectName("infoPanel");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  connect(this, &DspUi::TappableCard::tapped, this, [] { logInfo("tap on info: no editor", kTag); });
}

// Info is copied, so the caller's object may go away afterwards. The rows change only through
// build().
void InfoDspWidget::rebind(const Info& info) {
  info_ = info;
  build();
}

void InfoDspWidget::build() {
  const Info& info = info_;
  std::vector<DspUi::PanelRow> rows;
  // Both releases at 0 count as nothing read yet. One of them being set, such as hw 3 with fw 0,
  // is enough for the full list.
  if (info.hw == 0 && info.fw == 0) {
    rows.push_back(DspUi::PanelRow::hintLine("readToGetInfo", qs(t().readtogetinfo)));
  } else {
    rows.push_back(valueRow("hw", "HW:", qs(releaseText(info.hw))));
    rows.push_back(valueRow("fw", "FW:", qs(releaseText(info.fw))));
    const QString serial = info.serial == 0 ? QString("?") : QString::number(info.serial);
    rows.push_back(valueRow("serial", qs(t().serial) + ":", serial));
    // A '?' anywhere in the bar code leaves the row out. An empty bar code contains none and still
    // gets its row.
    if (info.barcode.find('?') == std::string::npos)
      rows.push_back(valueRow("barcode", qs(t().barcode) + ":", qs(info.barcode), 12));
    // Whether a password is needed, never which.
    rows.push_back(valueRow("lock", qs(t().report_lock) + ":", qs(info.locked() ? t().locked : t().report_unlocked)));
  }
  showPanel(qs(info.name), rows);
}
