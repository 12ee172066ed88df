/*
 * Lists the kept configurations, compares each with what the unit holds now, and previews the one
 * chosen. The constructor fills the list once in the order of kept_, so a row number doubles as an
 * index into that vector. A change of the current row redraws the band map, the change text and
 * the restore button's state from that index. Restoring only emits a signal, and the choice stays
 * readable through chosen().
 */
#include "widgets/dsp_widgets/unit_history_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/strings.h"
#include "models/band_map.h"
#include "models/configuration_diff.h"
#include "qt_text.h"
#include "utils/channel_plans.h"
#include "widgets/dsp_widgets/band_map_widget.h"

UnitHistoryDialog::UnitHistoryDialog(std::vector<KeptConfiguration> kept, const OrvDeviceDsp& onUnit,
                                     std::shared_ptr<const Channel_Plans> plans, QWidget* parent)
    : QDialog(parent),
      kept_(std::move(kept)),
      onUnit_(onUnit),
      plans_(std::move(plans)),
      list_(new QListWidget(this)),
      preview_(new BandMapWidget(this)),
      changes_(new QLabel(this)),
      restore_(nullptr) {
  setObjectName("historyDialog");
  setWindowTitle(q(t().history_title));
  auto* column = new QVBoxLayout(this);
  auto* intro = new QLabel(q(kept_.empty() ? t().history_empty : t().history_intro), this);
  intro->setWordWrap(true);
  column->addWidget(intro);
  list_->setObjectName("historyList");
  list_->setWordWrap(true);  // a long list of changes wraps instead of scrolling sideways
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const KeptConfiguration& item : kept_) {
    const auto changes = compareConfigurations(onUnit_, item.configuration, *plans_);
    list_->addItem(q(keptTimeText(item.entry) + "  " + historyKindText(item.entry.kind) + "  " +
                     (changes.empty() ? t().history_same : changesSummary(changes, 2))));
  }
  column->addWidget(list_, 1);
  preview_->setObjectName("historyPreview");
  column->addWidget(preview_);
  changes_->setObjectName("historyChanges");
  changes_->setWordWrap(true);
  // Plain text keeps QLabel from treating a setting's text as markup if it happens to contain
  // tags.
  changes_->setTextFormat(Qt::PlainText);
  changes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(changes_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(q(t().close), QDialogButtonBox::RejectRole)->setObjectName("historyClose");
  restore_ = buttons->addButton(q(t().history_restore), QDialogButtonBox::AcceptRole);
  restore_->setObjectName("historyRestore");
  restore_->setToolTip(q(t().history_restore_tip));
  // Emits the signal without calling accept(), so the dialog stays open until whoever handles the
  // signal closes it.
  connect(buttons, &QDialogButtonBox::accepted, this, &UnitHistoryDialog::restoreRequested);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  connect(list_, &QListWidget::currentRowChanged, this, [this] { showChosen(); });
  setMinimumSize(640, 520);
  if (!kept_.empty()) list_->setCurrentRow(0);
  // With an empty list no row change fires, so this call is what clears the preview and disables
  // the restore button.
  showChosen();
}

// The current row is -1 when none is chosen, which gives null. The pointer leads into kept_, so it
// must not outlive the dialog.
const KeptConfiguration* UnitHistoryDialog::chosen() const {
  const int row = list_->currentRow();
  return row >= 0 && row < static_cast<int>(kept_.size()) ? &kept_[static_cast<std::size_t>(row)] : nullptr;
}

void UnitHistoryDialog::showChosen() {
  const KeptConfiguration* item = chosen();
  restore_->setEnabled(item != nullptr);
  if (item == nullptr) {
    preview_->setMap({});
    changes_->clear();
    return;
  }
  // The plan comes from the kept configuration's own setting, which may differ from the unit's
  // current one.
  preview_->setMap(BandMap::build(item->configuration, plans_->getPlan(item->configuration.extras.plans.value)));
  const auto changes = compareConfigurations(onUnit_, item->configuration, *plans_);
  QString text = q(changes.empty() ? t().history_same : t().history_changes);
  for (const SettingChange& change : changes) text += "\n" + q(changeText(change));
  changes_->setText(text);
}
