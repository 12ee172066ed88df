/*
 * Builds the page that shows one device's settings and runs the operations on them. An outer
 * widget owns the two controllers and starts them; the inner page listens to their states and
 * turns button presses into events. A loaded state fills model_, which the settings list edits,
 * while kept_ holds the settings last loaded or saved and edits_ the undo steps. Comparing model_
 * with kept_ tells whether work is unsaved, and comparing it with onUnit_ tells whether a report
 * may state where the settings came from.
 */
#include "screen/device_manager/device_manager_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app_theme.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "operations/device_operations.h"
#include "platform/app_services.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_pdf_writer.h"
#include "platform/qt_url_launcher.h"
#include "qt_text.h"
#include "report/report_command.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "utils/debug_console.h"
#include "widgets/drawer_menu_generator.h"
#include "utils/masked_bytes.h"
#include "utils/overloaded.h"
#include "utils/usb_utils.h"
#include "operations/kept_configurations.h"
#include "models/configuration_diff.h"
#include "screen/device_manager/unit_history_dialog.h"
#include "widgets/dsp_widgets/fill_filters_dialog.h"
#include "widgets/expandable_fab.h"
#include "widgets/link_progress_bar.h"
#include "widgets/material_icons.h"
#include "widgets/toast.h"
#include "widgets/utils_widgets/address_dialog.h"
#include "widgets/utils_widgets/report_details_dialog.h"

namespace {

constexpr const char* kTag = "device_manager";
constexpr int kBottomIconSize = 30;

}  // namespace

// ---- DeviceManagerScreen ----------------------------------------------------

DeviceManagerScreen::DeviceManagerScreen(const RouteArguments& arguments, QWidget* parent)
    : QWidget(parent),
      arguments_(arguments),
      deviceManagerBloc_(std::make_unique<DeviceManagerBloc>(fileDialogs(), pdfWriter())),
      nfcBloc_(std::make_unique<NfcBloc>(uiScheduler())) {
  setObjectName("deviceManagerScreen");
  logInfo("DeviceManagerScreen.BUILD -> generate BLoC for DeviceManager and Nfc", kTag);
  logInfo("arguments: title=" + arguments_.title.toStdString() +
              " device=" + (arguments_.device ? arguments_.device->name : std::string("<none>")) +
              " customValues=" + arguments_.customValues.appFlavor,
          kTag);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The page takes references to both controllers and registers its listeners in its constructor,
  // so it has to exist before the first events are added below.
  screen_ = new DeviceManagerScreenV2(arguments_, *deviceManagerBloc_, *nfcBloc_, this);
  layout->addWidget(screen_);

  // Without a device in the arguments the id is 0, and the load event is still sent.
  const std::int64_t id = arguments_.device ? arguments_.device->deviceId : 0;
  deviceManagerBloc_->add(LoadDevice{id, {}, DeviceManagerArgs{arguments_.title.toStdString(), arguments_.device}});
  nfcBloc_->add(NfcEvent_StartSession{});
}

DeviceManagerScreen::~DeviceManagerScreen() {
  // Nothing reaches the screen after this; the controllers go with it.
  deviceManagerBloc_->close();
  nfcBloc_->close();
}

bool DeviceManagerScreen::holdsUnsavedWork() const { return screen_ != nullptr && screen_->holdsUnsavedWork(); }

void DeviceManagerScreen::confirmLeave(std::function<void()> leave) {
  // With no page there is nothing to ask about, so the caller's step runs at once.
  if (screen_ == nullptr) return leave();
  screen_->confirmLeave(std::move(leave));
}

// ---- DeviceManagerScreenV2 --------------------------------------------------

DeviceManagerScreenV2::DeviceManagerScreenV2(const RouteArguments& arguments, DeviceManagerBloc& deviceManagerBloc,
                                             NfcBloc& nfcBloc, QWidget* parent)
    : PageScaffold(parent),
      arguments_(arguments),
      entry_(arguments.device ? *arguments.device : OrvDevice()),
      deviceManagerBloc_(deviceManagerBloc),
      nfcBloc_(nfcBloc),
      fabVisible_(arguments.customValues.useNfcActionButton) {
  setObjectName("deviceManagerScreenV2");
  appBar()->setTitle(q(entry_.name));
  // Created for USB devices alone; linkIndicator_ stays null for the others, and
  // updateLinkIndicator relies on that to do nothing.
  if (entry_.type == OrvDeviceType::DSPUSB) {
    linkIndicator_ = appBar()->addAction("cancel", "linkIndicator");
    linkIndicator_->setIconSize({28, 28});
  }
  if (entry_.type != OrvDeviceType::DSPBRDG) {
    historyButton_ = appBar()->addAction("history", "historyButton");
    historyButton_->setIconSize({28, 28});
    // Set before the tooltip, which reads the shortcut back to print it in the platform's own
    // notation.
    historyButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    historyButton_->setToolTip(q(t().history) + " (" + historyButton_->shortcut().toString(QKeySequence::NativeText) + ")");
    historyButton_->setAccessibleName(q(t().history));
    connect(historyButton_, &QToolButton::clicked, this, [this] { history(); });
  }
  manualButton_ = appBar()->addAction("help", "manualButton");
  manualButton_->setIconSize({30, 30});
  connect(manualButton_, &QToolButton::clicked, this, [this] { manual(); });
  setDrawer([this] { return DrawerMenuGenerator::generateDrawer(this, arguments_); });

  auto* loading = new QLabel(q(t().loading));
  loading->setObjectName("loadingText");
  loading->setAlignment(Qt::AlignCenter);
  showBody(loading);
  buildBottomBar();
  buildFloatingButton();
  auto* undoKey = new QShortcut(this);
  undoKey->setKeys(QKeySequence::Undo);
  connect(undoKey, &QShortcut::activated, this, &DeviceManagerScreenV2::undo);
  auto* redoKey = new QShortcut(this);
  QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
  // The platform's own redo keys come first, and these two are added where missing, so both habits
  // work everywhere and no key is listed twice.
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
    if (!redoKeys.contains(key)) redoKeys << key;
  }
  redoKey->setKeys(redoKeys);
  connect(redoKey, &QShortcut::activated, this, &DeviceManagerScreenV2::redo);
  updateLinkIndicator();

  deviceManagerBloc_.listen([this](const DeviceManagerState& state) { onDeviceManagerState(state); });
  nfcBloc_.listen([this](const NfcState& state) { onNfcState(state); });
  // A reader plugged in after the screen found none: READ, WRITE and the
  // password go through it without reopening the device.
  readersWatch_.emplace(nfcBloc_.service().watchReaderArrival([this] {
    // Acts only if the last state said there was no reader, so a reader arriving during normal use
    // does not disturb an exchange.
    if (std::holds_alternative<NfcState_NotAvailable>(nfcState_)) goToIdle();
  }));
  try {
    // The callback holds the page through a QPointer, so a notification arriving after the page is
    // gone is dropped. If subscribing throws, the page works on without notifications and
    // hotplugSubscription_ stays empty.
    hotplugSubscription_ = hotplugService().subscribe(
        [screen = QPointer<DeviceManagerScreenV2>(this)](const HotplugNotification& notification) {
          if (screen) screen->onHotplug(notification);
        });
  } catch (const std::exception& error) {
    logError(std::string("hot-plug notifications not available: ") + error.what(), kTag);
  }
}

DeviceManagerScreenV2::~DeviceManagerScreenV2() {
  *alive_ = false;
  stopNfcExchange();
  // Empty when subscribing failed in the constructor, in which case there is nothing to undo.
  if (hotplugSubscription_) hotplugService().unsubscribe(*hotplugSubscription_);
}

void DeviceManagerScreenV2::showBody(QWidget* body) {
  // Any other body makes the settings list stale. Forgetting it here makes the next showLoaded
  // build a new list instead of refreshing one that is no longer shown.
  if (body != settings_) settings_ = nullptr;
  setBody(body);
}

void DeviceManagerScreenV2::buildBottomBar() {
  const CustomDefaults& values = arguments_.customValues;
  const bool usb = entry_.type == OrvDeviceType::DSPUSB;
  bottomBar_ = new QWidget;
  bottomBar_->setObjectName("bottomBar");
  bottomBar_->setFixedHeight(100);
  bottomBar_->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(bottomBar_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  busy_ = new LinkProgressBar(bottomBar_);
  column->addWidget(busy_);
  auto* row = new QHBoxLayout;
  // Leaves room at the right for the floating button: the margin is 88 with it and 8 without. It
  // is worked out once, so hiding the button later does not move the row.
  row->setContentsMargins(8, 4, 8 + (fabVisible_ ? 80 : 0), 4);
  column->addLayout(row, 1);

  const QColor colour = toQColor(values.colorPrimary);
  // Makes one button with its icon, action and optional shortcut, and appends it to the row, so
  // the order of the calls below is the order on screen. The icon name is also kept as a property,
  // since a QIcon cannot tell it.
  auto add = [&](const QString& label, const QString& icon, const QString& objectName, std::function<void()> action,
                 const QKeySequence& shortcut = {}) {
    auto* button = new QToolButton(bottomBar_);
    button->setObjectName(objectName);
    button->setText(label);
    // A shortcut of its own, said in the tooltip.
    if (!shortcut.isEmpty()) {
      button->setShortcut(shortcut);
      button->setToolTip(label + " (" + shortcut.toString(QKeySequence::NativeText) + ")");
    }
    button->setProperty("iconName", icon);
    button->setIcon(MaterialIcons::icon(icon, colour, kBottomIconSize));
    button->setIconSize({kBottomIconSize, kBottomIconSize});
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, std::move(action));
    row->addWidget(button, 1);
  };
  add(q(t().load), "file_upload", "bottomLoad", [this] { load(); }, QKeySequence::Open);
  add(q(t().save), "file_download", "bottomSave", [this] { save(); }, QKeySequence::Save);
  if (values.showPdfButton) add("PDF", "picture_as_pdf", "bottomPdf", [this] { pdf(); });
  add(q(t().report), "assignment", "bottomReport", [this] { report(); }, QKeySequence::Print);
  if (entry_.type != OrvDeviceType::DSPBRDG) add(q(t().passcode), "lock", "bottomPsw", [this] { lock(); });
  add(q(t().fill_button), "playlist_add", "bottomFill", [this] { fillFilters(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
  add("RESET", "cancel_presentation", "bottomReset", [this] { reset(); });
  // READ and WRITE sit in the bar only when there is no floating button; otherwise
  // buildFloatingButton offers them, so the two places never both show them.
  if (!values.useNfcActionButton) {
    add(q(t().read), usb ? "book" : "tap_and_play", "bottomRead", [this] { read(); }, QKeySequence(Qt::CTRL | Qt::Key_R));
    add(q(t().write), usb ? "edit" : "settings_input_antenna", "bottomWrite", [this] { write(); },
        QKeySequence(Qt::CTRL | Qt::Key_W));
  }
  setBottomBar(bottomBar_);
}

void DeviceManagerScreenV2::buildFloatingButton() {
  const CustomDefaults& values = arguments_.customValues;
  if (!values.useNfcActionButton) return;
  const QColor white = Colours::white;
  QList<ActionButton*> actions{
      new ActionButton([this] { read(); }, MaterialIcons::icon("book", white, 30), values),
      new ActionButton([this] { write(); }, MaterialIcons::icon("edit", white, 30), values)};
  // Index 0 is read and index 1 is write, in the order of the list above. The buttons carry only
  // icons, so the accessible names give a screen reader something to say.
  actions[0]->setObjectName("fabRead");
  actions[1]->setObjectName("fabWrite");
  actions[0]->setAccessibleName(q(t().read));
  actions[1]->setAccessibleName(q(t().write));
  fab_ = new ExpandableFab(MaterialIcons::icon("nfc", white, 60), 100, actions, values);
  fab_->setObjectName("nfcFab");
  fab_->setButtonNames("NFC", q(t().close));
  setFloatingButton(fab_);
  setFloatingVisible(fabVisible_);
}

void DeviceManagerScreenV2::setFloatingVisible(bool visible) {
  // A request to show the button is overruled when the custom values do not use one, so callers
  // can pass true without checking.
  fabVisible_ = visible && arguments_.customValues.useNfcActionButton;
  if (fab_ != nullptr) fab_->setVisible(fabVisible_);
}

QList<QAbstractButton*> DeviceManagerScreenV2::bottomButtons() const {
  QList<QAbstractButton*> buttons;
  if (bottomBar_ == nullptr) return buttons;
  for (QToolButton* button : bottomBar_->findChildren<QToolButton*>()) buttons.append(button);
  // findChildren gives no promise about position, so the buttons are sorted by x. They share one
  // parent, which makes their x values comparable.
  std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton* a, const QAbstractButton* b) { return a->x() < b->x(); });
  return buttons;
}

// Tab goes as the eye does: the settings list (made after the bottom bar),
// then the bottom bar's buttons left to right, then the floating button.
void DeviceManagerScreenV2::orderTabs() {
  // Before the first load, or with an error text as the body, there is no list to start the chain
  // from.
  if (settings_ == nullptr) return;
  QWidget* previous = nullptr;
  const QList<QWidget*> panels = settings_->elementWidgets();
  // Walks backwards to find the last panel that Tab can reach, and stops as soon as it has one.
  // Panels that refuse Tab focus cannot anchor the chain.
  for (auto panel = panels.rbegin(); panel != panels.rend() && previous == nullptr; ++panel) {
    if ((*panel)->focusPolicy() & Qt::TabFocus) previous = *panel;
  }
  if (previous == nullptr) return;
  QList<QWidget*> after;
  for (QAbstractButton* button : bottomButtons()) after << button;
  if (fab_ != nullptr) {
    for (QAbstractButton* button : fab_->findChildren<QAbstractButton*>()) after << button;
  }
  // Links the widgets pairwise: with panel P and buttons A and B the calls are P to A, then A to
  // B. Moving previous along is what keeps them in one chain.
  for (QWidget* next : after) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
}

// Finds a button by its exact visible text, which depends on the language for translated labels.
// Returns null when none matches.
QAbstractButton* DeviceManagerScreenV2::bottomButton(const QString& label) const {
  for (QAbstractButton* button : bottomButtons()) {
    if (button->text() == label) return button;
  }
  return nullptr;
}

bool DeviceManagerScreenV2::usbAttached() const {
  return orvUsbCheckIfAttachedFromPidVid(static_cast<int>(entry_.deviceId));
}

void DeviceManagerScreenV2::updateLinkIndicator() {
  // Null for devices that are not of the USB type, so callers need not check the type first.
  if (linkIndicator_ == nullptr) return;
  const bool attached = usbAttached();
  const QString icon = attached ? "check_circle" : "cancel";
  linkIndicator_->setProperty("iconName", icon);
  linkIndicator_->setIcon(MaterialIcons::icon(icon, attached ? Colours::lightGreen : Colours::rust, 28));
}

// Gives the byte layout for the model's configuration version. Nothing loaded yet and a version
// name that cannot be resolved both end as an empty result, so callers have one case to handle.
std::optional<cfg_version> DeviceManagerScreenV2::layout() const {
  if (!model_ || !cfgVersions_) return std::nullopt;
  try {
    return cfgVersions_->getVersionFromName(model_->cfgversion);
  } catch (const std::exception& error) {
    logError(std::string("no layout: ") + error.what(), kTag);
    return std::nullopt;
  }
}

DeviceManagerArgs DeviceManagerScreenV2::blocArgs() const {
  return DeviceManagerArgs{arguments_.title.toStdString(), arguments_.device};
}

void DeviceManagerScreenV2::toast(const QString& text, bool success) { showToast(this, text, success); }

void DeviceManagerScreenV2::showSnackBar(const QString& text) {
  auto* bar = new QLabel(text, this);
  bar->setObjectName("snackBar");
  // The timer below closes the label, and closing deletes it. As the label is also the timer's
  // context, the timer does nothing if the label has already gone with the page.
  bar->setAttribute(Qt::WA_DeleteOnClose);
  bar->adjustSize();
  // Places the label just above the bottom bar. On a page 800 high with the bar at 100, a label 20
  // high starts at 680. The position is fixed when shown and does not follow a resize.
  const int bottom = height() - (bottomBar_ != nullptr ? bottomBar_->height() : 0);
  bar->setGeometry(0, bottom - bar->height(), width(), bar->height());
  bar->show();
  bar->raise();
  QTimer::singleShot(4000, bar, &QWidget::close);
}

// ---- states of the device manager controller --------------------------------

void DeviceManagerScreenV2::onDeviceManagerState(const DeviceManagerState& state) {
  // Picks one handler by the type held in the state. Idle and loading have empty handlers, so what
  // is on screen stays there until a result arrives.
  std::visit(
      Overloaded{
          [](const DeviceManagerStateIdle&) {},
          [](const DeviceManagerStateLoading&) {},
          [this](const DeviceManagerStateLoaded& s) { showLoaded(s); },
          [this](const DeviceManagerStateError&) {
            setFloatingVisible(false);
            showUnknownDevice();
            _showAlert(q(t().error));
          },
          [this](const DeviceManagerStateWrongDevice& s) {
            setFloatingVisible(false);
            toast(q(s.message), false);
            logInfo("You read a device with fw rel (" + std::to_string(s.fwRead) + ") not supported for new lib (" +
                        std::to_string(s.fwMin) + ")",
                    kTag);
          },
          [this](const DeviceManagerStatePdfCreated&) { showSnackBar(q(t().pdf_saved)); },
          [this](const DeviceManagerStateConfigLoaded& s) {
            if (!model_) return;
            // Remembers the file until its bytes have been decoded. showLoaded then names it in a
            // toast, and the decode error handler clears it.
            loadedFrom_ = s.path;
            // Handled once the controller is done with the current event.
            deviceManagerBloc_.add(LoadDeviceUSB{entry_.deviceId, s.buffer});
          },
          [this](const DeviceManagerStateConfigSaved& s) {
            if (!s.ok) {
              _showAlert(q(s.message));
              return;
            }
            // A file written successfully becomes the new reference, so holdsUnsavedWork returns
            // false until the next change. A failed save leaves the old reference alone.
            if (model_) kept_ = *model_;
            toast(q(s.message), true);
          },
          [this](const DeviceManagerStateDecodeError& s) {
            logError("configuration not loaded: " + s.message, kTag);
            // Left set, the path would be announced by the next successful load, even one that did
            // not come from this file.
            loadedFrom_.reset();
            _showAlert(q(s.message));
          },
      },
      state);
  // Runs after whichever handler was chosen, so the indicator is checked again on every state and
  // not just on hot-plug notifications.
  updateLinkIndicator();
}

// Takes over a freshly loaded configuration: stores it with its plans and versions, resets the
// reference for unsaved work, updates the undo steps, then refreshes or builds the settings list.
// A state without a device shows the unknown device text and goes no further.
void DeviceManagerScreenV2::showLoaded(const DeviceManagerStateLoaded& loaded) {
  setFloatingVisible(true);
  model_ = loaded.device;
  channelPlans_ = loaded.channelPlans;
  cfgVersions_ = loaded.cfgVersions;
  manualLink_ = model_ ? model_->link2manual : std::string();
  if (!model_) {
    showUnknownDevice();
    return;
  }
  // Byte dumps of USB writes hide this layout's password bytes.
  if (const auto found = layout()) usbChoice_.secretOffsets = passwordOffsets(*found);
  // A copy, not a shared pointer, so later edits to model_ leave the reference untouched.
  kept_ = *model_;
  // Reads the flag and clears it in one step. When it was set, the undo steps start afresh from
  // this configuration; otherwise the load is recorded as one more step, so undo can go back past
  // it.
  if (std::exchange(startEdits_, false)) {
    edits_.start(*model_);
  } else {
    edits_.record(*model_);
  }
  if (loadedFrom_) toast(q(fill(t().loaded_from, {*loadedFrom_})), true);
  loadedFrom_.reset();
  // An existing list gets the new data in place, which avoids building its widgets again.
  if (settings_ != nullptr) {
    settings_->setParameters(model_, channelPlans_, cfgVersions_, arguments_.customValues);
    return;
  }
  // Built inside the screen: moved in afterwards, its hundreds of widgets
  // would all be styled again.
  auto* list = new DeviceDspManager(model_, channelPlans_, cfgVersions_, arguments_.customValues, this);
  list->setObjectName("settingsList");
  showBody(list);
  // Assigned after showBody, which clears settings_ for any body that is not already the current
  // list.
  settings_ = list;
  connect(list, &DeviceDspManager::panelsBuilt, this, &DeviceManagerScreenV2::orderTabs);
  // The list edits the shared model directly, so by the time this signal arrives model_ holds the
  // new values and can be recorded as it is.
  connect(list, &DeviceDspManager::edited, this, [this] {
    if (model_) edits_.record(*model_);
  });
  orderTabs();
}

void DeviceManagerScreenV2::showUnknownDevice() {
  auto* text = new QLabel(q(t().error_device_unknown));
  text->setObjectName("errorText");
  text->setAlignment(Qt::AlignCenter);
  showBody(text);
}

// ---- unsaved edits --------------------------------------------------------------

bool DeviceManagerScreenV2::holdsUnsavedWork() const {
  // Compares settings instead of keeping a changed flag, so undoing back to the loaded values
  // counts as nothing to save. Before the first load there is no reference and the answer is
  // false.
  return model_ && kept_ && !model_->sameSettings(*kept_);
}

void DeviceManagerScreenV2::confirmLeave(std::function<void()> leave) {
  // The answer arrives later, so the step to run is moved into the callback. On "no" nothing
  // changes and the reference stays, so the next attempt to leave asks again.
  _showYesNoAlert(q(t().areyousure), q(t().unsaved_edits), q(t().yes), q(t().no), "warning",
                  [this, leave = std::move(leave)](bool yes) {
                    if (!yes) return;
                    kept_.reset();  // asked once: the page may go
                    leave();
                  });
}

// ---- the link buttons: USB (device_manager_usb_flow.cpp) or NFC (device_manager_nfc_flow.cpp)

void DeviceManagerScreenV2::onHotplug(const HotplugNotification& notification) {
  orvUsbHotplugReaction(notification);
  updateLinkIndicator();
}

// Common entry for READ, WRITE and the password. It checks that a USB unit is attached and settles
// which port to use before it calls the operation passed as a member pointer; other links go
// straight to the operation.
void DeviceManagerScreenV2::onLink(void (DeviceManagerScreenV2::*operation)()) {
  if (usbLink() && !usbAttached()) {
    // The write that should have led to this step will not take place. Dropping it keeps a later,
    // unrelated write from opening the report.
    afterVerifiedWrite_ = nullptr;
    toast(q(t().errornotconnected), false);
    return;
  }
  // With several units the window talks to the one at the lowest port, the
  // same for READ and WRITE, and says which.
  if (usbLink()) {
    const std::vector<std::string> ports = orvUsbPortsOf(static_cast<int>(entry_.deviceId));
    // A port is fixed only when there is a choice. With one unit the value is emptied, which also
    // clears a port left from an earlier operation.
    usbChoice_.port = ports.size() > 1 ? std::optional(ports.front()) : std::nullopt;
    if (ports.size() > 1) {
      showSnackBar(
          q(fill(t().several_units, {std::to_string(ports.size()), entry_.name, portsText(ports), ports.front()})));
    }
  }
  (this->*operation)();
}

void DeviceManagerScreenV2::read() { onLink(&DeviceManagerScreenV2::linkRead); }

void DeviceManagerScreenV2::write() { onLink(&DeviceManagerScreenV2::linkWrite); }

void DeviceManagerScreenV2::lock() {
  logInfo("_DeviceManagerScreen.bottomNavigationBar -> clicked on LOCK", kTag);
  _showYesNoAlert(q(t().changepsw), q(t().areyousure), q(t().yes), q(t().no), "lock", [this](bool yes) {
    if (yes) onLink(&DeviceManagerScreenV2::linkLock);
  });
}

// ---- operations without a link ------------------------------------------------

void DeviceManagerScreenV2::reset() {
  logInfo("_DeviceManagerScreen.bottomNavigationBar -> clicked on RESET", kTag);
  _showYesNoAlert(q(t().resetmask), q(t().areyousure), q(t().yes), q(t().no), "delete", [this](bool yes) {
    // The model is checked when the answer comes, not when the question is asked. Loading again
    // with an empty buffer repeats the page's first load, and showLoaded then replaces the edited
    // values.
    if (!yes || !model_) return;
    deviceManagerBloc_.add(LoadDevice{model_->deviceId, {}, blocArgs()});
  });
}

void DeviceManagerScreenV2::fillFilters() {
  // The dialog works on the channel plan chosen in the model, so it needs a model and at least one
  // plan.
  if (!model_ || !channelPlans_ || channelPlans_->plans.empty()) return;
  auto* dialog = new FillFiltersDialog(*model_, channelPlans_->getPlan(model_->extras.plans.value), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this] { Navigator::takeKeys(this); });
  connect(dialog, &FillFiltersDialog::applyRequested, this, [this, dialog] {
    // Shared by the direct path and the confirmed one. Since the confirmation is answered later,
    // the dialog is held through a QPointer and the model is checked again before anything is
    // applied.
    const auto apply = [this, dialog = QPointer<FillFiltersDialog>(dialog)] {
      if (!dialog || !model_) return;
      showAsEdit(dialog->proposal());
      toast(q(fill(t().fill_applied, {std::to_string(dialog->filters().filters.size())})), true);
      dialog->accept();
    };
    // Counts the filters that would be overwritten. With 3 enabled slots and a differing proposal
    // the question mentions 3; with none enabled it is skipped.
    const auto enabled = std::count_if(model_->slots.begin(), model_->slots.end(), [](const Slot& slot) { return slot.enable; });
    // Nothing to lose: no filter on, or the filters the same as shown.
    if (enabled == 0 || dialog->proposal().sameSettings(*model_)) return apply();
    _showYesNoAlert(q(t().fill_title), q(fill(t().fill_replace, {std::to_string(enabled)})), q(t().yes), q(t().no),
                    "playlist_add", [apply](bool yes) {
                      if (yes) apply();
                    });
  });
  dialog->open();
}

void DeviceManagerScreenV2::history() {
  const std::optional<UnitModel> unit = unitModel();
  // The history is looked up by the unit's model and serial, and the serial comes from onUnit_, so
  // without those settings the user is told to read first.
  if (!onUnit_ || !unit || !channelPlans_) {
    toast(q(t().history_read_first), false);
    return;
  }
  KeptConfigurations kept =
      readKeptConfigurations(UnitHistory::inUsersDataFolder(), *unit, onUnit_->settings.info.serial);
  // A failure to read the history as a whole stops here with its reason, unlike single unreadable
  // entries, which are just left out below.
  if (!kept.failure.empty()) {
    toast(q(fill(t().history_not_readable, {kept.failure})), false);
    return;
  }
  // What cannot be read is no configuration to restore (the log names each).
  std::erase_if(kept.kept, [](const KeptConfiguration& item) { return !item.configuration; });
  auto* dialog = new UnitHistoryDialog(
      std::move(kept.kept), onUnit_->settings, channelPlans_, cfgVersions_, arguments_.customValues, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this] { Navigator::takeKeys(this); });
  connect(dialog, &UnitHistoryDialog::restoreRequested, this, [this, dialog] {
    const KeptConfiguration* chosen = dialog->chosen();
    if (chosen == nullptr || !model_) return;
    // Restoring only changes what is shown and can be undone; the unit keeps its settings until
    // the user writes.
    showAsEdit(*chosen->configuration);
    toast(q(fill(t().history_restored, {keptTimeText(chosen->entry), historyKindText(chosen->entry.kind)})), true);
    dialog->accept();
  });
  dialog->open();
}

// Replaces the values inside the existing model instead of the pointer, so the settings list,
// which was given the same pointer, shows them once rebuilt. The change is recorded as one undo
// step.
void DeviceManagerScreenV2::showAsEdit(const OrvDeviceDsp& configuration) {
  *model_ = configuration;
  edits_.record(*model_);
  if (settings_ != nullptr) settings_->build();
}

void DeviceManagerScreenV2::undo() {
  if (const std::optional<OrvDeviceDsp> previous = edits_.undo()) showEdit(*previous, t().undone);
}

void DeviceManagerScreenV2::redo() {
  if (const std::optional<OrvDeviceDsp> next = edits_.redo()) showEdit(*next, t().redone);
}

// Shows a configuration that came from undo or redo. It does not record it, unlike showAsEdit,
// since edits_ has already moved and a new record would disturb the steps.
void DeviceManagerScreenV2::showEdit(const OrvDeviceDsp& configuration, const std::string& done) {
  if (!model_ || !channelPlans_) return;
  // Compared before the model is overwritten, as afterwards both sides would be equal and the
  // toast would have no changes to name.
  const std::vector<SettingChange> changes = compareConfigurations(*model_, configuration, *channelPlans_);
  *model_ = configuration;
  if (settings_ != nullptr) settings_->build();
  toast(q(fill(done, {changesSummary(changes, 2)})), true);
}

void DeviceManagerScreenV2::save() {
  if (!model_) return;
  try {
    // The outcome comes back as a state: a saved one updates kept_ and shows a toast, a failed one
    // shows an alert.
    deviceManagerBloc_.add(MakeDeviceFileConfig{model_});
  } catch (const std::exception& error) {
    logError(std::string("_selectFolderForSaveConfig -> Unsupported operation: ") + error.what(), kTag);
  }
}

void DeviceManagerScreenV2::load() {
  if (!model_) return;
  // The chosen file comes back as a state holding its bytes, which are then sent through the same
  // decoding event as a USB read. The shown settings change only once that succeeds.
  deviceManagerBloc_.add(LoadDeviceFileConfig{model_});
}

void DeviceManagerScreenV2::pdf() {
  std::optional<std::string> folder;
  try {
    folder = fileDialogs().chooseDirectory(t().file_title_folder);
  } catch (const std::exception& error) {
    logError(std::string("_selectFolderForPdf -> Unsupported operation: ") + error.what(), kTag);
    return;
  }
  // Checked after the folder dialog, since the model is needed only now. The folder is passed on
  // as it came, even when none was chosen.
  if (!model_) return;
  deviceManagerBloc_.add(MakeDevicePdfConfig{model_, folder});
}

ReportOrigin DeviceManagerScreenV2::shownOrigin() const {
  // The origin holds only while the shown settings equal those on the unit. One edit makes this
  // return an empty origin, and undoing that edit brings the real one back.
  if (model_ && onUnit_ && model_->sameSettings(onUnit_->settings)) return onUnit_->origin;
  return {};
}

void DeviceManagerScreenV2::report() {
  if (!model_ || !channelPlans_) return;
  if (shownOrigin().onUnit()) return makeReport();
  // The index follows the order of the labels: 0 writes first, 1 reports anyway. Cancel, or
  // closing without a choice, matches neither and does nothing.
  askChoice(q(t().report_not_on_unit), {q(t().write), q(t().report_anyway), q(t().cancel)},
            [this](std::optional<std::size_t> choice) {
              if (choice == 0u) {
                // Set before write() because onLink clears it when no USB unit is attached; the
                // other order would leave it waiting after a write that never started.
                afterVerifiedWrite_ = [this] { makeReport(); };
                write();
              } else if (choice == 1u) {
                makeReport();
              }
            });
}

void DeviceManagerScreenV2::makeReport() {
  if (!model_ || !channelPlans_) return;
  auto* dialog = new ReportDetailsDialog(reportDetails_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this] { Navigator::takeKeys(this); });
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    // Kept in the page so the next report opens with the same details; the installer is also
    // remembered by the dialog's own class.
    reportDetails_ = dialog->details();
    ReportDetailsDialog::rememberInstaller(reportDetails_.installer);
    // The folder is asked once the details dialog has gone.
    QTimer::singleShot(0, this, [this] {
      std::optional<std::string> folder;
      try {
        folder = fileDialogs().chooseDirectory(t().report_folder);
      } catch (const std::exception& error) {
        logError(std::string("report folder: ") + error.what(), kTag);
        return;
      }
      // An empty folder means the user chose none, so no report is written. The model and plans
      // are tested again because this runs later, from the timer.
      if (!folder || folder->empty() || !model_ || !channelPlans_) return;
      std::vector<SettingChange> visit;
      // The list of changes made during the visit needs both its first and last settings. Without
      // either it stays empty and the report is still written.
      if (visitFound_ && visitLeft_) visit = compareConfigurations(*visitFound_, *visitLeft_, *channelPlans_);
      const ReportWritten written = writeReportToFolder(
          *folder, *model_, channelPlans_->getPlan(model_->extras.plans.value), reportDetails_, shownOrigin(), visit);
      if (written.ok) toast(q(written.message), true);
      else _showAlert(q(written.message));
    });
  });
  dialog->open();
}

void DeviceManagerScreenV2::manual() {
  if (manualLink_.empty()) {
    toast(q(t().nomanual), false);
    return;
  }
  // A launcher that throws and one that returns false are treated alike: both lead to the dialog
  // below, which shows the address so the user can open it by hand.
  bool opened = false;
  try {
    opened = urlLauncher().launch(manualLink_);
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) {
    logError("link2manual is null", kTag);
    showAddress(this, q(t().no_browser_manual), q(manualLink_));
  }
}
