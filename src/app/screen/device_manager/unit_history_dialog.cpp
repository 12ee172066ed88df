/*
 * Puts each kept configuration beside the one on the unit: a list of summaries, a read-only
 * preview and the full text of differences. A change of row in the list is what drives the rest,
 * as it hands the chosen configuration to the preview and has the differences worked out again.
 * Both comparisons run from the unit's configuration to the kept one. The dialog changes nothing
 * itself; it only signals that a restore is wanted, and the receiver can read the choice through
 * chosen().
 */
#include "screen/device_manager/unit_history_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/strings.h"
#include "models/configuration_diff.h"
#include "qt_text.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "utils/channel_plans.h"

// The parameters are moved from, so the later initializers read the members instead. This relies
// on the declaration order in the class: kept_, onUnit_, plans_, cfgVersions_ and customization_
// must stay declared before preview_.
UnitHistoryDialog::UnitHistoryDialog(std::vector<KeptConfiguration> kept, const OrvDeviceDsp& onUnit,
                                     std::shared_ptr<const Channel_Plans> plans,
                                     std::shared_ptr<const CFG_versions> cfgVersions,
                                     const CustomDefaults& customization, QWidget* parent)
    : QDialog(parent),
      kept_(std::move(kept)),
      onUnit_(onUnit),
      plans_(std::move(plans)),
      cfgVersions_(std::move(cfgVersions)),
      customization_(customization),
      list_(new QListWidget(this)),
      // Made with what it shows first: a preview builds its panels over several turns.
      preview_(new DeviceDspManager(std::make_shared<OrvDeviceDsp>(kept_.empty() ? onUnit_ : *kept_.front().configuration),
                                    plans_, cfgVersions_, customization_, this, DeviceDspManager::Use::preview)),
      changes_(new QLabel(this)),
      restore_(nullptr) {
  setObjectName("historyDialog");
  setWindowTitle(q(t().history_title));
  auto* row = new QHBoxLayout(this);
  auto* column = new QVBoxLayout();
  row->addLayout(column, 2);
  auto* intro = new QLabel(q(kept_.empty() ? t().history_empty : t().history_intro), this);
  intro->setWordWrap(true);
  column->addWidget(intro);
  list_->setObjectName("historyList");
  list_->setWordWrap(true);  // a long list of changes wraps instead of scrolling sideways
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // One item per kept configuration, in the same order, because chosen() uses the row number as
  // the index into kept_. Sorting or filtering the list alone would pick the wrong configuration.
  for (const KeptConfiguration& item : kept_) {
    const auto changes = compareConfigurations(onUnit_, *item.configuration, *plans_);
    list_->addItem(q(keptTimeText(item.entry) + "  " + historyKindText(item.entry.kind) + "  " +
                     (changes.empty() ? t().history_same : changesSummary(changes, 2))));
  }
  column->addWidget(list_, 1);
  changes_->setObjectName("historyChanges");
  changes_->setWordWrap(true);
  changes_->setTextFormat(Qt::PlainText);
  changes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(changes_, 1, Qt::AlignTop);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(q(t().close), QDialogButtonBox::RejectRole)->setObjectName("historyClose");
  restore_ = buttons->addButton(q(t().history_restore), QDialogButtonBox::AcceptRole);
  restore_->setObjectName("historyRestore");
  restore_->setToolTip(q(t().history_restore_tip));
  // Accepting only emits the signal and leaves the dialog open; closing it after a restore is up
  // to the receiver.
  connect(buttons, &QDialogButtonBox::accepted, this, &UnitHistoryDialog::restoreRequested);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  preview_->setObjectName("historyPreview");
  preview_->setMinimumWidth(440);
  row->addWidget(preview_, 3);
  // Room for both columns, within the screen of a small laptop.
  setMinimumSize(760, 520);
  const QSize room = screen()->availableGeometry().size();
  resize(std::min(960, room.width()), std::min(680, room.height()));
  // Selected before the connection below exists, so the preview, already made with the first
  // configuration, is not built twice. That is why showChanges() is called by hand.
  if (!kept_.empty()) list_->setCurrentRow(0);
  showChanges();
  connect(list_, &QListWidget::currentRowChanged, this, [this] {
    const KeptConfiguration* item = chosen();
    preview_->setParameters(std::make_shared<OrvDeviceDsp>(item ? *item->configuration : onUnit_), plans_,
                            cfgVersions_, customization_);
    showChanges();
  });
}

const KeptConfiguration* UnitHistoryDialog::chosen() const {
  const int row = list_->currentRow();
  // Qt gives row -1 when nothing is current, which yields null. The pointer leads into kept_, so
  // it is valid only while the dialog lives.
  return row >= 0 && row < static_cast<int>(kept_.size()) ? &kept_[static_cast<std::size_t>(row)] : nullptr;
}

void UnitHistoryDialog::showChanges() {
  const KeptConfiguration* item = chosen();
  restore_->setEnabled(item != nullptr);
  if (item == nullptr) {
    changes_->clear();
    return;
  }
  const auto changes = compareConfigurations(onUnit_, *item->configuration, *plans_);
  QString text = q(changes.empty() ? t().history_same : t().history_changes);
  // One line per difference under the heading: three differences give four lines.
  for (const SettingChange& change : changes) text += "\n" + q(changeText(change));
  changes_->setText(text);
}
