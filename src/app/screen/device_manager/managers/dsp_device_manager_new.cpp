/*
 * Shows a device's settings as a scrolling list of panels grouped under headings, below a band map
 * that can be folded away. Each build asks the device for its rows and compares their shape with
 * the one on screen: the same shape rebinds the existing panels, another takes them down and makes
 * new ones. Edits come back through refreshSlotsList(), which announces them and schedules one
 * build for the next turn of the event loop. A heading pinned over the list names the group in
 * view. A preview uses the same path, but adds its panels one per turn and swallows clicks and
 * keys.
 */
#include "screen/device_manager/managers/dsp_device_manager_new.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <variant>

#include "i18n/strings.h"
#include "models/band_map.h"
#include "utils/debug_console.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "widgets/dsp_widgets/extras_dsp_widget.h"
#include "widgets/dsp_widgets/info_dsp_widget.h"
#include "widgets/dsp_widgets/input_dsp_widget.h"
#include "widgets/dsp_widgets/output_dsp_widget.h"
#include "widgets/dsp_widgets/slot_dab_widget.h"
#include "widgets/dsp_widgets/slot_dsp_widget.h"

namespace {
constexpr char kTag[] = "dsp_device_manager_new";
const QColor kPinnedBand(0xF7, 0xF7, 0xF7);

// Used for the list's headings and the pinned one, so both read alike: "Input" becomes "<Input>".
QString headingText(const std::string& group) { return "<" + QString::fromStdString(group) + ">"; }

QLabel* makeHeading(const QString& text, QWidget* parent) {
  auto* heading = new QLabel(text, parent);
  heading->setObjectName("groupHeading");
  heading->setAlignment(Qt::AlignCenter);
  heading->setContentsMargins(8, 8, 8, 8);
  QFont font = heading->font();
  font.setPixelSize(20);
  font.setBold(true);
  heading->setFont(font);
  return heading;
}

}  // namespace

// The pinned heading is a child of this widget and sits in no layout, so it stays still while the
// list moves under it. The content widget starts without a parent; the scroll area takes ownership
// in setWidget(). The connections and the event filter are in place before the first build.
DeviceDspManager::DeviceDspManager(std::shared_ptr<OrvDeviceDsp> device, std::shared_ptr<const Channel_Plans> plans,
                                   std::shared_ptr<const CFG_versions> cfgVersions,
                                   const CustomDefaults& customization, QWidget* parent, Use use)
    : QWidget(parent),
      _device(std::move(device)),
      _plans(std::move(plans)),
      _cfgversions(std::move(cfgVersions)),
      _customization(customization),
      scroll_(new QScrollArea(this)),
      content_(new QWidget()),
      list_(new QVBoxLayout(content_)),
      pinned_(makeHeading(QString(), this)),
      bandToggle_(new QToolButton(this)),
      bandMap_(new BandMapWidget(this)),
      readOnly_(use == Use::preview) {
  setObjectName("deviceDspManager");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bandToggle_->setObjectName("bandMapToggle");
  bandToggle_->setText(QString::fromStdString(t().band_map));
  bandToggle_->setCheckable(true);
  bandToggle_->setChecked(true);
  bandToggle_->setArrowType(Qt::DownArrow);
  bandToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bandToggle_->setAutoRaise(true);
  connect(bandToggle_, &QToolButton::toggled, this, [this](bool shown) {
    bandMap_->setVisible(shown);
    bandToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
  });
  connect(bandMap_, &BandMapWidget::filterClicked, this, [this](std::int64_t number) { openFilterEditor(number); });
  layout->addWidget(bandToggle_);
  layout->addWidget(bandMap_);
  layout->addWidget(scroll_);
  scroll_->setObjectName("settingsList");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_->setObjectName("settingsContent");
  list_->setContentsMargins(12, 0, 12, 16);
  list_->setSpacing(8);
  scroll_->setWidget(content_);
  pinned_->setObjectName("pinnedHeading");
  // A label is otherwise transparent, and the panels scrolling beneath would show through the
  // heading.
  pinned_->setAutoFillBackground(true);
  QPalette band = pinned_->palette();
  band.setColor(QPalette::Window, kPinnedBand);
  pinned_->setPalette(band);
  pinned_->raise();
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updatePinnedHeading(); });
  // Finishes restoring the scroll position as the new list grows. With 900 pending and a maximum
  // of 400, the bar goes to 400 and the request stays; once the maximum reaches 1200 it goes to
  // 900 and the request is dropped.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (!pendingScroll_) return;
    scroll_->verticalScrollBar()->setValue(std::min(*pendingScroll_, max));
    if (max >= *pendingScroll_) pendingScroll_.reset();
  });
  content_->installEventFilter(this);
  build();
}

// Switching to another device may still keep the panels: build() rebinds them when the new rows
// have the same shape.
void DeviceDspManager::setParameters(std::shared_ptr<OrvDeviceDsp> device, std::shared_ptr<const Channel_Plans> plans,
                                     std::shared_ptr<const CFG_versions> cfgVersions,
                                     const CustomDefaults& customization) {
  _device = std::move(device);
  _plans = std::move(plans);
  _cfgversions = std::move(cfgVersions);
  _customization = customization;
  build();
}

// Every call emits edited(), but calls within one turn share a build: three calls give three
// signals and one build. The build waits for the event loop because the caller may be a panel that
// the build would take down.
void DeviceDspManager::refreshSlotsList() {
  logInfo("REFRESH SLOTs", kTag);
  Q_EMIT edited();
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct build() in the meantime clears the flag, and this timer then has nothing to do.
    if (rebuildPending_) build();
  });
}

// True only for an enabled slot, listed in slotdab, whose input and output both sit on the current
// plan's DAB index. With that index at 7, a slot 7 to 7 is hidden and a slot 7 to 8 is not.
// Without plans nothing is hidden.
bool DeviceDspManager::isHiddenDabSlot(const Slot& slot, std::int64_t id) const {
  const auto& slotdab = _device->newLib.slotdab;
  if (std::find(slotdab.begin(), slotdab.end(), id) == slotdab.end() || !slot.enable) return false;
  if (!_device->plans || _device->plans->plans.empty()) return false;
  const std::int64_t dab = _device->plans->getPlan(_device->extras.plans.value).dab.index;
  return slot.inIndex == dab && slot.outIndex == dab;
}

// The shape holds what decides which panels exist: group, kind of item, id and whether a DAB slot
// is hidden. Values are left out, so changing one does not cost a rebuild. The hidden flag is in
// because it selects another widget class.
std::vector<DeviceDspManager::RowShape> DeviceDspManager::shapeOf(const std::vector<DspSettingsRow>& rows) const {
  std::vector<RowShape> shape;
  shape.reserve(rows.size());
  for (const DspSettingsRow& row : rows) {
    const Slot* const* slot = std::get_if<Slot*>(&row.item);
    const bool hidden = slot != nullptr && _device->newLib.support && isHiddenDabSlot(**slot, row.id.value_or((*slot)->id));
    shape.push_back({row.group, row.item.index(), row.id, hidden});
  }
  return shape;
}

void DeviceDspManager::build() {
  rebuildPending_ = false;
  // Marks the remaining steps of an unfinished preview as outdated; addPanels() compares this
  // count before it goes on.
  ++buildCount_;

  std::vector<DspSettingsRow> rows;
  Plan plan;
  std::vector<LookUpTableElement> table;
  // A failure is logged and the build goes on with what it has. If the rows were not obtained, the
  // list ends up empty; if only the band map failed, the panels are still shown.
  try {
    _device->setChannelPlans(_plans);
    if (_plans && !_plans->plans.empty()) {
      plan = _plans->getPlan(_device->extras.plans.value);
      table = plan.buildLookUpTable();
    }
    rows = _device->getSettings();
    if (!table.empty()) bandMap_->setMap(BandMap::build(*_device, plan));
  } catch (const std::exception& error) {
    logError(std::string("DeviceDspManager.BUILD: ") + error.what(), kTag);
  }

  // The same rows as shown: the panels stay and show the new values.
  std::vector<RowShape> shape = shapeOf(rows);
  // The element count matters for a preview still being filled: shape_ already describes all 20
  // rows while only 3 panels exist, so it must be rebuilt, not updated.
  const bool sameRows = !elements_.empty() && elements_.size() == rows.size() && shape == shape_;
  logInfo("DeviceDspManager.BUILD: " + std::to_string(rows.size()) + " rows, " +
              (sameRows ? "panels updated in place" : "panels built") + ", plan " + plan.name,
          kTag);
  if (sameRows) {
    updatePanels(rows, plan, table);
    return;
  }
  // Stored before the panels are made, since addPanels() reads the hidden flag of each row from
  // it.
  shape_ = std::move(shape);
  buildPanels(rows, plan, table);
}

// Relies on row i belonging to elements_[i], which the equal shapes guarantee. Panels are given
// the item pointers again because the rows may now point into another device object. A panel that
// is not of the expected class is skipped.
void DeviceDspManager::updatePanels(const std::vector<DspSettingsRow>& rows, const Plan& plan,
                                    const std::vector<LookUpTableElement>& table) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QWidget* panel = elements_[i].widget;
    std::visit(
        [&](auto* item) {
          using Item = std::remove_pointer_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, Info>) {
            if (auto* info = qobject_cast<InfoDspWidget*>(panel)) info->rebind(*item);
          } else if constexpr (std::is_same_v<Item, Input>) {
            if (auto* input = qobject_cast<InputDspWidget*>(panel)) input->rebind(item, _device, plan, table);
          } else if constexpr (std::is_same_v<Item, Output>) {
            if (auto* output = qobject_cast<OutputDspWidget*>(panel)) output->rebind(item, _device);
          } else if constexpr (std::is_same_v<Item, Extras>) {
            if (auto* extras = qobject_cast<ExtrasDspWidget*>(panel)) extras->rebind(item, _device);
          } else {
            if (auto* slot = qobject_cast<SlotDspWidget*>(panel)) slot->rebind(item, _device, plan, table);
          }
        },
        rows[i].item);
  }
  updatePinnedHeading();
  keepReadOnly();
}

void DeviceDspManager::buildPanels(const std::vector<DspSettingsRow>& rows, const Plan& plan,
                                   const std::vector<LookUpTableElement>& table) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Read before the old panels go, as an emptied list would lose the position.
  const int keptScroll = bar->value();
  takeDownPanels();
  // Same place as before the rebuild, once the new list is laid out.
  if (keptScroll > 0) pendingScroll_ = keptScroll;
  addPanels(rows, plan, table, 0);
}

// The panels of rows[from…]: all at once, or a preview's one per turn of the
// event loop (the first of a kind takes far longer than the rest), so that
// opening it never holds the window. A later build drops the rest.
void DeviceDspManager::addPanels(const std::vector<DspSettingsRow>& rows, const Plan& plan,
                                 const std::vector<LookUpTableElement>& table, std::size_t from) {
  QPointer<DeviceDspManager> self(this);
  const std::function<void()> refresh = [self] {
    if (self) self->refreshSlotsList();
  };
  // A preview starting at row 3 stops at 4; otherwise the loop takes all the rows. The minimum
  // also covers an empty list, which goes straight on to the finishing steps.
  const std::size_t end = readOnly_ ? std::min(rows.size(), from + 1) : rows.size();
  for (std::size_t i = from; i < end; ++i) {
    const DspSettingsRow& row = rows[i];
    // A heading starts wherever the group differs from the row before. The full row list is passed
    // at each step, so this also holds when a preview resumes in the middle of a group.
    if (i == 0 || row.group != rows[i - 1].group) {
      QLabel* heading = makeHeading(headingText(row.group), content_);
      headings_.push_back(heading);
      list_->addWidget(heading);
    }
    QWidget* panel = makePanel(row, shape_[i].hiddenDab, plan, table, refresh);
    elements_.push_back({QString::fromStdString(row.group), panel});
    list_->addWidget(panel);
  }
  if (end < rows.size()) {
    // Done before returning to the event loop, so the panel just added cannot take input between
    // two steps.
    keepReadOnly();
    // Rows, plan and table are captured by copy, since the references end with this call. The rows
    // still point into the device; setParameters() replaces it and builds at once, so the changed
    // count keeps a waiting step from using old pointers.
    QTimer::singleShot(0, this, [this, rows, plan, table, end, build = buildCount_] {
      if (build == buildCount_) addPanels(rows, plan, table, end);
    });
    return;
  }
  // Added after the last panel only, to keep a short list at the top.
  list_->addStretch(1);

  QScrollBar* bar = scroll_->verticalScrollBar();
  // Lays the list out now so that the scroll range can already be right. If it is still too short,
  // the request waits for the rangeChanged handler.
  list_->activate();
  if (pendingScroll_ && bar->maximum() >= *pendingScroll_) {
    bar->setValue(*pendingScroll_);
    pendingScroll_.reset();
  }
  updatePinnedHeading();
  keepReadOnly();
  // Sent once per completed construction, after a preview's last step; an update in place does not
  // send it.
  Q_EMIT panelsBuilt();
}

// Takes the old list down; the panels may be mid-signal, so they go later.
void DeviceDspManager::takeDownPanels() {
  // Deletion waits for the event loop, so each widget is also hidden and removed from the layout
  // at once, or it would overlap the new list.
  for (QLabel* heading : headings_) {
    list_->removeWidget(heading);
    heading->hide();
    heading->deleteLater();
  }
  for (const Element& element : elements_) {
    list_->removeWidget(element.widget);
    element.widget->hide();
    element.widget->deleteLater();
  }
  // Emptied right away so that nothing reaches a widget awaiting deletion. The loop after this
  // removes what the layout still holds, such as the closing stretch.
  headings_.clear();
  elements_.clear();
  while (QLayoutItem* rest = list_->takeAt(0)) delete rest;
}

// The alternative held by the row picks the widget class. Only input and slot panels receive
// `refresh`, the callback that leads to a rebuild of the list.
QWidget* DeviceDspManager::makePanel(const DspSettingsRow& row, bool hiddenDab, const Plan& plan,
                                     const std::vector<LookUpTableElement>& table,
                                     const std::function<void()>& refresh) {
  return std::visit(
      [&](auto* item) -> QWidget* {
        using Item = std::remove_pointer_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, Info>) {
          return new InfoDspWidget(*item, content_);
        } else if constexpr (std::is_same_v<Item, Input>) {
          return new InputDspWidget(item, _device, plan, table, refresh, _customization, content_);
        } else if constexpr (std::is_same_v<Item, Output>) {
          return new OutputDspWidget(item, _device, _customization, content_);
        } else if constexpr (std::is_same_v<Item, Extras>) {
          return new ExtrasDspWidget(item, _device, _customization, content_);
        } else {
          if (hiddenDab) return new SlotDabWidget(content_);
          return new SlotDspWidget(item, _device, plan, table, refresh, content_);
        }
      },
      row.item);
}

// Panels made by a build answer taps and keys like any: a preview's are
// filtered (see eventFilter) and take no focus.
void DeviceDspManager::keepReadOnly() {
  if (!readOnly_) return;
  // Covers nested widgets too. Repeating it for panels already handled does no harm, as Qt keeps a
  // single installation of the same filter on an object.
  for (QWidget* widget : content_->findChildren<QWidget*>()) {
    widget->setFocusPolicy(Qt::NoFocus);
    widget->installEventFilter(this);
  }
}

void DeviceDspManager::openFilterEditor(std::int64_t number) {
  if (readOnly_) return;
  for (const Element& element : elements_) {
    auto* panel = qobject_cast<SlotDspWidget*>(element.widget);
    // The band map counts filters from 1 and slots from 0: filter 5 opens the slot with id 4. A
    // number without a matching panel does nothing.
    if (panel != nullptr && panel->slot()->id + 1 == number) {
      panel->_showSetupDialog();
      return;
    }
  }
}

bool DeviceDspManager::eventFilter(QObject* watched, QEvent* event) {
  // The content widget is exempt because its own events are needed further down to place the
  // pinned heading.
  if (readOnly_ && watched != content_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;  // a preview opens no editor; the wheel still scrolls it
      default:
        break;
    }
  }
  // The filter sees the event before the content widget handles it, so the update is deferred
  // until the new geometry is in place.
  if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    QTimer::singleShot(0, this, [this] { updatePinnedHeading(); });
  return QWidget::eventFilter(watched, event);
}

void DeviceDspManager::updatePinnedHeading() {
  if (elements_.empty()) {
    pinned_->hide();
    return;
  }
  // The group of the topmost element still in view.
  const int top = scroll_->verticalScrollBar()->value();
  QString group = elements_.front().group;
  for (const Element& element : elements_) {
    // The strip under the pinned heading counts as out of view. Scrolled to 300 with a heading 40
    // high, the first panel whose bottom is at 340 or more names the group; if none reaches that
    // far, the last group stays.
    if (element.widget->geometry().bottom() >= top + pinned_->height()) {
      group = element.group;
      break;
    }
    group = element.group;
  }
  pinned_->setText(headingText(group.toStdString()));
  // The top follows the scroll area, which moves when the band map is folded, and the viewport's
  // width leaves the scroll bar uncovered.
  pinned_->setGeometry(0, scroll_->geometry().top(), scroll_->viewport()->width(), pinned_->sizeHint().height());
  pinned_->show();
  pinned_->raise();
}

void DeviceDspManager::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updatePinnedHeading();
}

QStringList DeviceDspManager::headingTexts() const {
  QStringList texts;
  for (const QLabel* heading : headings_) texts << heading->text();
  return texts;
}

// Also empty while the window itself is not shown, because isVisible() depends on the ancestors.
QString DeviceDspManager::pinnedHeading() const { return pinned_->isVisible() ? pinned_->text() : QString(); }

// In row order and without the headings; during a preview's construction it holds only the panels
// made so far.
QList<QWidget*> DeviceDspManager::elementWidgets() const {
  QList<QWidget*> widgets;
  for (const Element& element : elements_) widgets << element.widget;
  return widgets;
}
