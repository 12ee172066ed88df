#include "screen/device_manager/device_manager_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app_theme.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "operations/device_operations.h"
#include "platform/app_services.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_pdf_writer.h"
#include "platform/qt_url_launcher.h"
#include "platform/usb_worker.h"
#include "report/report_command.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "utils/debug_console.h"
#include "utils/drawer_menu_generator.h"
#include "utils/time_span.h"
#include "utils/usb_utils.h"
#include "widgets/expandable_fab.h"
#include "widgets/link_progress_bar.h"
#include "widgets/material_icons.h"
#include "widgets/toast.h"
#include "widgets/utils_widgets/password_req_widget.h"
#include "widgets/utils_widgets/report_details_dialog.h"

namespace {

constexpr const char* kTag = "device_manager";
constexpr int kBottomIconSize = 30;

QString q(const std::string& text) { return QString::fromStdString(text); }

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

int hexNumber(const std::optional<std::string>& text) {
  if (!text) return 0;
  try {
    return static_cast<int>(std::stol(*text, nullptr, 16));
  } catch (const std::exception&) {
    return 0;
  }
}

// The first property of an NFC state as log text (frames masked), if it has one.
std::optional<std::string> firstProperty(const NfcState& state) {
  return std::visit(Overloaded{
                        [](const NfcState_TestNfcOK& s) -> std::optional<std::string> { return s.text; },
                        [](const NfcState_OpInProgress& s) -> std::optional<std::string> { return s.text; },
                        [](const NfcState_ReadedContent& s) -> std::optional<std::string> {
                          return maskedFrameText(s.frame);
                        },
                        [](const NfcState_ReadForPsw& s) -> std::optional<std::string> {
                          return maskedFrameText(s.frame);
                        },
                        [](const NfcState_ReadForPsw_iOS& s) -> std::optional<std::string> {
                          return maskedFrameText(s.frame);
                        },
                        [](const NfcState_WrittenContent& s) -> std::optional<std::string> {
                          return maskedFrameText(s.data);
                        },
                        [](const NfcState_WrongDevice& s) -> std::optional<std::string> { return s.requiredName; },
                        [](const NfcState_WrongDeviceToBRDG& s) -> std::optional<std::string> {
                          return s.requiredName;
                        },
                        [](const NfcState_CommKO& s) -> std::optional<std::string> { return s.text; },
                        [](const NfcState_DeviceFound& s) -> std::optional<std::string> { return s.name; },
                        [](const NfcState_ReadedTemp& s) -> std::optional<std::string> { return bytesToText(s.data); },
                        [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                    },
                    state);
}

const NfcBytes* frameOf(const NfcState& state) {
  if (const auto* s = std::get_if<NfcState_ReadedContent>(&state)) return &s->frame;
  if (const auto* s = std::get_if<NfcState_ReadForPsw>(&state)) return &s->frame;
  if (const auto* s = std::get_if<NfcState_ReadForPsw_iOS>(&state)) return &s->frame;
  return nullptr;
}

QDialog* dialogFrame(QWidget* parent, const QString& objectName) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setProperty("roundDialog", true);
  return dialog;
}

QPushButton* blueButton(const QString& text, const QString& objectName, int pixelSize, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setProperty("dialogButton", true);
  QFont font = button->font();
  font.setPixelSize(pixelSize);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLabel* iconLabel(const QString& name, const QColor& colour, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("dialogIcon");
  MaterialIcons::setLabelIcon(label, name, colour, size);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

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
  screen_ = new DeviceManagerScreenV2(arguments_, *deviceManagerBloc_, *nfcBloc_, this);
  layout->addWidget(screen_);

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
  if (entry_.type == OrvDeviceType::DSPUSB) {
    linkIndicator_ = appBar()->addAction("cancel", "linkIndicator");
    linkIndicator_->setIconSize({28, 28});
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
  updateLinkIndicator();

  deviceManagerBloc_.listen([this](const DeviceManagerState& state) { onDeviceManagerState(state); });
  nfcBloc_.listen([this](const NfcState& state) { onNfcState(state); });
  try {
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
  if (hotplugSubscription_) hotplugService().unsubscribe(*hotplugSubscription_);
}

void DeviceManagerScreenV2::showBody(QWidget* body) {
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
  row->setContentsMargins(8, 4, 8 + (fabVisible_ ? 80 : 0), 4);
  column->addLayout(row, 1);

  const QColor colour = toQColor(values.colorPrimary);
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
  add("RESET", "cancel_presentation", "bottomReset", [this] { reset(); });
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
      new ActionButton([this] { nfcRead(); }, MaterialIcons::icon("book", white, 30), values),
      new ActionButton([this] { nfcWrite(); }, MaterialIcons::icon("edit", white, 30), values)};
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
  fabVisible_ = visible && arguments_.customValues.useNfcActionButton;
  if (fab_ != nullptr) fab_->setVisible(fabVisible_);
}

QList<QAbstractButton*> DeviceManagerScreenV2::bottomButtons() const {
  QList<QAbstractButton*> buttons;
  if (bottomBar_ == nullptr) return buttons;
  for (QToolButton* button : bottomBar_->findChildren<QToolButton*>()) buttons.append(button);
  std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton* a, const QAbstractButton* b) { return a->x() < b->x(); });
  return buttons;
}

// Tab goes as the eye does: the settings list (made after the bottom bar),
// then the bottom bar's buttons left to right, then the floating button.
void DeviceManagerScreenV2::orderTabs() {
  if (settings_ == nullptr) return;
  QWidget* previous = nullptr;
  const QList<QWidget*> panels = settings_->elementWidgets();
  for (auto panel = panels.rbegin(); panel != panels.rend() && previous == nullptr; ++panel) {
    if ((*panel)->focusPolicy() & Qt::TabFocus) previous = *panel;
  }
  if (previous == nullptr) return;
  QList<QWidget*> after;
  for (QAbstractButton* button : bottomButtons()) after << button;
  if (fab_ != nullptr) {
    for (QAbstractButton* button : fab_->findChildren<QAbstractButton*>()) after << button;
  }
  for (QWidget* next : after) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
}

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
  if (linkIndicator_ == nullptr) return;
  const bool attached = usbAttached();
  const QString icon = attached ? "check_circle" : "cancel";
  linkIndicator_->setProperty("iconName", icon);
  linkIndicator_->setIcon(MaterialIcons::icon(icon, attached ? Colours::lightGreen : Colours::rust, 28));
}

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
  bar->setAttribute(Qt::WA_DeleteOnClose);
  bar->adjustSize();
  const int bottom = height() - (bottomBar_ != nullptr ? bottomBar_->height() : 0);
  bar->setGeometry(0, bottom - bar->height(), width(), bar->height());
  bar->show();
  bar->raise();
  QTimer::singleShot(4000, bar, &QWidget::close);
}

// ---- states of the device manager controller --------------------------------

void DeviceManagerScreenV2::onDeviceManagerState(const DeviceManagerState& state) {
  std::visit(
      Overloaded{
          [](const DeviceManagerStateIdle&) {},
          [](const DeviceManagerStateLoading&) {},
          [this](const DeviceManagerStateLoaded& s) {
            setFloatingVisible(true);
            model_ = s.device;
            channelPlans_ = s.channelPlans;
            cfgVersions_ = s.cfgVersions;
            manualLink_ = model_ ? model_->link2manual : std::string();
            if (!model_) {
              auto* text = new QLabel(q(t().error_device_unknown));
              text->setObjectName("errorText");
              text->setAlignment(Qt::AlignCenter);
              showBody(text);
              return;
            }
            // Byte dumps of USB writes hide this layout's password bytes.
            if (const auto found = layout()) {
              std::vector<std::size_t> secret;
              for (const std::int64_t offset : found->pswUser) secret.push_back(static_cast<std::size_t>(offset));
              for (const std::int64_t offset : found->pswGlobal) secret.push_back(static_cast<std::size_t>(offset));
              orvUsbSetSecretOffsets(secret);
            }
            kept_ = *model_;
            if (loadedFrom_) toast(q(fill(t().loaded_from, {*loadedFrom_})), true);
            loadedFrom_.reset();
            if (settings_ != nullptr) {
              settings_->setParameters(model_, channelPlans_, cfgVersions_, arguments_.customValues);
            } else {
              auto* list = new DeviceDspManager(model_, channelPlans_, cfgVersions_, arguments_.customValues);
              list->setObjectName("settingsList");
              showBody(list);
              settings_ = list;
              connect(list, &DeviceDspManager::panelsBuilt, this, &DeviceManagerScreenV2::orderTabs);
              orderTabs();
            }
          },
          [this](const DeviceManagerStateError&) {
            setFloatingVisible(false);
            auto* text = new QLabel(q(t().error_device_unknown));
            text->setObjectName("errorText");
            text->setAlignment(Qt::AlignCenter);
            showBody(text);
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
            loadedFrom_ = s.path;
            // Handled once the controller is done with the current event.
            deviceManagerBloc_.add(LoadDevice{model_->deviceId, s.buffer, blocArgs()});
          },
          [this](const DeviceManagerStateConfigSaved& s) {
            if (!s.ok) {
              _showAlert(q(s.message));
              return;
            }
            if (model_) kept_ = *model_;
            toast(q(s.message), true);
          },
          [this](const DeviceManagerStateDecodeError& s) {
            logError("configuration not loaded: " + s.message, kTag);
            loadedFrom_.reset();
            _showAlert(q(s.message));
          },
      },
      state);
  updateLinkIndicator();
}

// ---- unsaved edits --------------------------------------------------------------

bool DeviceManagerScreenV2::holdsUnsavedWork() const {
  return model_ && kept_ && !model_->sameSettings(*kept_);
}

void DeviceManagerScreenV2::confirmLeave(std::function<void()> leave) {
  _showYesNoAlert(q(t().areyousure), q(t().unsaved_edits), q(t().yes), q(t().no), "warning",
                  [this, leave = std::move(leave)](bool yes) {
                    if (!yes) return;
                    kept_.reset();  // asked once: the page may go
                    leave();
                  });
}

// ---- USB --------------------------------------------------------------------

void DeviceManagerScreenV2::onHotplug(const HotplugNotification& notification) {
  orvUsbHotplugReaction(notification);
  updateLinkIndicator();
}

bool DeviceManagerScreenV2::beginLinkOperation() {
  if (linkBusy_) {
    logWarning("a link operation is running: request ignored", kTag);
    return false;
  }
  linkBusy_ = true;
  busy_->start();
  return true;
}

void DeviceManagerScreenV2::endLinkOperation() {
  linkBusy_ = false;
  busy_->finish();
  updateLinkIndicator();
  Q_EMIT linkOperationFinished();
}

void DeviceManagerScreenV2::onWorker(std::function<OperationOutcome(UnitLink&)> step,
                                     std::function<void(OperationOutcome)> then) {
  const int productId = static_cast<int>(entry_.deviceId);
  Scheduler& scheduler = uiScheduler();
  QPointer<DeviceManagerScreenV2> screen(this);
  const bool posted = usbWorker().post([productId, step = std::move(step), then, &scheduler, screen,
                                        alive = alive_]() mutable {
    UsbUnitLink link(productId, [&scheduler, screen, alive](LinkPhase phase, std::size_t done, std::size_t total) {
      scheduler.post([screen, alive, phase, done, total] {
        if (*alive && screen) screen->busy_->transfer(phase, done, total);
      });
    });
    OperationOutcome outcome;
    try {
      outcome = step(link);
    } catch (const std::exception& error) {
      outcome.result = OperationResult::unknown;
      outcome.detail = error.what();
    }
    scheduler.post([outcome = std::move(outcome), then = std::move(then), screen, alive]() mutable {
      if (*alive && screen) then(std::move(outcome));
    });
  });
  if (!posted) {
    OperationOutcome closing;
    closing.result = OperationResult::unknown;
    closing.detail = "the application is closing";
    then(closing);
  }
}

std::optional<UnitModel> DeviceManagerScreenV2::unitModel() const {
  const auto found = layout();
  if (!model_ || !found || !channelPlans_) return std::nullopt;
  std::shared_ptr<const OrvDeviceDsp> description = DeviceManagerBloc::loadDescription(model_->deviceId);
  if (!description) return std::nullopt;
  return UnitModel{entry_.name, model_->deviceId, std::move(description), *found, channelPlans_};
}

void DeviceManagerScreenV2::withUnitPassword(const UnitOperation& operation,
                                             std::function<void(std::optional<std::int64_t>)> then) {
  if (!operation.locked()) {
    then(std::nullopt);
    return;
  }
  askPassword(q(t().password_insert), [then = std::move(then)](std::optional<int> entered) {
    then(entered ? std::optional<std::int64_t>(*entered) : std::nullopt);
  });
}

void DeviceManagerScreenV2::failOperation(const OperationOutcome& outcome) {
  logError("[USB] " + outcome.detail, kTag);
  _showAlert(q(outcomeText(outcome, entry_.name)));
  endLinkOperation();
}

void DeviceManagerScreenV2::onLink(void (DeviceManagerScreenV2::*nfc)(), void (DeviceManagerScreenV2::*usb)()) {
  if (entry_.type != OrvDeviceType::DSPUSB) {
    (this->*nfc)();
    return;
  }
  if (!usbAttached()) {
    toast(q(t().errornotconnected), false);
    return;
  }
  (this->*usb)();
}

void DeviceManagerScreenV2::read() { onLink(&DeviceManagerScreenV2::nfcRead, &DeviceManagerScreenV2::usbRead); }

void DeviceManagerScreenV2::usbRead() {
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || !beginLinkOperation()) return;
  auto operation = std::make_shared<ReadOperation>(*unit);
  onWorker([operation](UnitLink& link) { return operation->readUnit(link); },
           [this, operation](OperationOutcome read) {
             if (!read.ok()) return failOperation(read);
             withUnitPassword(*operation, [this, operation](std::optional<std::int64_t> password) {
               const OperationOutcome opened = operation->finish(password);
               if (!opened.ok()) return failOperation(opened);
               deviceManagerBloc_.add(LoadDeviceUSB{operation->model().productId, operation->unitImage()});
               if (std::holds_alternative<DeviceManagerStateLoaded>(deviceManagerBloc_.state())) {
                 toast(q(t().opresult), true);
               }
               endLinkOperation();
             });
           });
}

void DeviceManagerScreenV2::write() { onLink(&DeviceManagerScreenV2::nfcWrite, &DeviceManagerScreenV2::usbWrite); }

void DeviceManagerScreenV2::usbWrite() {
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || linkBusy_) return;
  auto operation = std::make_shared<WriteOperation>(*unit, *model_);
  const OperationOutcome prepared = operation->prepare();
  if (!prepared.ok()) {
    logError("[WRITE] " + prepared.detail, kTag);
    _showAlert(q(outcomeText(prepared, entry_.name)));
    return;
  }
  const auto go = [this, operation] {
    if (!beginLinkOperation()) return;
    onWorker([operation](UnitLink& link) { return operation->readUnit(link); },
             [this, operation](OperationOutcome read) {
               if (!read.ok()) return failOperation(read);
               withUnitPassword(*operation, [this, operation](std::optional<std::int64_t> password) {
                 onWorker([operation, password](UnitLink& link) { return operation->finish(link, password); },
                          [this, operation](OperationOutcome written) {
                            if (!written.ok()) return failOperation(written);
                            deviceManagerBloc_.add(
                                LoadDeviceUSB{operation->model().productId, operation->written()});
                            toast(q(t().written_verified), true);
                            endLinkOperation();
                          });
               });
             });
  };
  model_->setChannelPlans(channelPlans_);
  if (const std::optional<std::string> overlap = model_->overlapWarning()) {
    _showYesNoAlert(q(t().write), q(*overlap + "\n" + t().write_anyway), q(t().yes), q(t().no), "warning",
                    [go](bool yes) {
                      if (yes) go();
                    });
    return;
  }
  go();
}

void DeviceManagerScreenV2::lock() {
  logInfo("_DeviceManagerScreen.bottomNavigationBar -> clicked on LOCK", kTag);
  _showYesNoAlert(q(t().changepsw), q(t().areyousure), q(t().yes), q(t().no), "lock", [this](bool yes) {
    if (yes) onLink(&DeviceManagerScreenV2::nfcLock, &DeviceManagerScreenV2::usbLock);
  });
}

void DeviceManagerScreenV2::usbLock() {
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || !beginLinkOperation()) return;
  auto operation = std::make_shared<PasswordOperation>(*unit);
  onWorker([operation](UnitLink& link) { return operation->readUnit(link); },
           [this, operation](OperationOutcome read) {
             if (!read.ok()) return failOperation(read);
             withUnitPassword(*operation, [this, operation](std::optional<std::int64_t> current) {
               if (!operation->accepts(current)) {
                 OperationOutcome refused;
                 refused.result = OperationResult::wrongPassword;
                 refused.detail = "[PSW] current password refused";
                 return failOperation(refused);
               }
               askNewPassword([this, operation, current](std::optional<int> chosen) {
                 if (!chosen) {
                   toast(q(t().password_unchanged), false);
                   endLinkOperation();
                   return;
                 }
                 onWorker([operation, current, chosen](UnitLink& link) {
                            return operation->finish(link, current, *chosen);
                          },
                          [this, chosen](OperationOutcome written) {
                            if (!written.ok()) return failOperation(written);
                            // The shown model holds the new password, so nothing undoes it.
                            if (model_) model_->info.psw_usr = *chosen;
                            if (kept_) kept_->info.psw_usr = *chosen;
                            toast(q(t().written_verified), true);
                            endLinkOperation();
                          });
               });
             });
           });
}

void DeviceManagerScreenV2::askNewPassword(std::function<void(std::optional<int>)> then) {
  askPassword(q(t().password_new), [this, then](std::optional<int> first) {
    if (!first) return then(std::nullopt);
    askPassword(q(t().password_repeat), [first, then](std::optional<int> second) {
      then(second && *second == *first ? first : std::nullopt);
    });
  });
}

// ---- operations without a link ------------------------------------------------

void DeviceManagerScreenV2::reset() {
  logInfo("_DeviceManagerScreen.bottomNavigationBar -> clicked on RESET", kTag);
  _showYesNoAlert(q(t().resetmask), q(t().areyousure), q(t().yes), q(t().no), "delete", [this](bool yes) {
    if (!yes || !model_) return;
    deviceManagerBloc_.add(LoadDevice{model_->deviceId, {}, blocArgs()});
  });
}

void DeviceManagerScreenV2::save() {
  if (!model_) return;
  try {
    deviceManagerBloc_.add(MakeDeviceFileConfig{model_});
  } catch (const std::exception& error) {
    logError(std::string("_selectFolderForSaveConfig -> Unsupported operation: ") + error.what(), kTag);
  }
}

void DeviceManagerScreenV2::load() {
  if (!model_) return;
  deviceManagerBloc_.add(LoadDeviceFileConfig{model_});
}

void DeviceManagerScreenV2::pdf() {
  std::optional<std::string> folder;
  try {
    folder = fileDialogs().chooseDirectory("Please select a folder:");
  } catch (const std::exception& error) {
    logError(std::string("_selectFolderForPdf -> Unsupported operation: ") + error.what(), kTag);
    return;
  }
  if (!model_) return;
  deviceManagerBloc_.add(MakeDevicePdfConfig{model_, folder});
}

void DeviceManagerScreenV2::report() {
  if (!model_ || !channelPlans_) return;
  auto* dialog = new ReportDetailsDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    const ReportDetails details = dialog->details();
    ReportDetailsDialog::remember(details);
    // The folder is asked once the details dialog has gone.
    QTimer::singleShot(0, this, [this, details] {
      std::optional<std::string> folder;
      try {
        folder = fileDialogs().chooseDirectory(t().report_folder);
      } catch (const std::exception& error) {
        logError(std::string("report folder: ") + error.what(), kTag);
        return;
      }
      if (!folder || folder->empty() || !model_ || !channelPlans_) return;
      const ReportWritten written =
          writeReportToFolder(*folder, *model_, channelPlans_->getPlan(model_->extras.plans.value), details);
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
  bool opened = false;
  try {
    opened = urlLauncher().launch(manualLink_);
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) logError("link2manual is null", kTag);
}

// ---- NFC ----------------------------------------------------------------------

void DeviceManagerScreenV2::nfcRead() {
  const auto found = layout();
  if (!model_ || !found) return;
  writecfgHeader().SetCFGsize(static_cast<int>(found->end));
  logInfo("_DeviceManagerScreenV2 -> clicked on READ (payload=" + std::to_string(writecfgHeader().payloadLenght()) +
              " bytes)",
          kTag);
  readcfgHeader().setDeviceID(static_cast<int>(model_->deviceId));
  if (std::holds_alternative<NfcState_Idle>(nfcState_)) {
    if (!model_->nfconboard) {
      nfcBloc_.add(NfcEvent_StartReadSession{});
    } else if (entry_.type == OrvDeviceType::DSPBRDG) {
      nfcBloc_.add(NfcEvent_ReadThroughBRDG{static_cast<int>(model_->deviceId), model_->jumpNfcAck,
                                            writecfgHeader().payloadLenght() - 2, hexNumber(model_->dsqCfgAddress)});
    } else {
      nfcBloc_.add(NfcEvent_ReadDirect{static_cast<int>(model_->deviceId), model_->jumpNfcAck, model_->newLib.support,
                                       static_cast<int>(model_->newLib.fwmin)});
    }
  } else if (std::holds_alternative<NfcState_NotAvailable>(nfcState_) && arguments_.customValues.showNoNfcAlert) {
    _showAlert(q(t().no_nfc_device));
  }
}

void DeviceManagerScreenV2::nfcWrite() {
  const auto found = layout();
  if (!model_ || !found || !channelPlans_) return;
  writecfgHeader().SetCFGsize(static_cast<int>(found->end));
  WritecfgBRDGHeader().SetCFGsize(static_cast<int>(found->end));
  logInfo("_DeviceManagerScreenV2 -> clicked on WRITE (payload=" + std::to_string(writecfgHeader().payloadLenght()) +
              " bytes)",
          kTag);
  // The same checks as a USB WRITE: nothing the model cannot take goes out.
  if (const std::optional<UnitModel> unit = unitModel()) {
    const OperationOutcome prepared = WriteOperation(*unit, *model_).prepare();
    if (!prepared.ok()) {
      logError("[WRITE] " + prepared.detail, kTag);
      _showAlert(q(outcomeText(prepared, entry_.name)));
      return;
    }
  }
  NfcBytes image;
  try {
    image = model_->fromDeviceToBuffer(*found, channelPlans_->getPlan(model_->extras.plans.value));
  } catch (const std::exception& error) {
    logError(std::string("[WRITE] configuration not encoded: ") + error.what(), kTag);
    toast(q(t().error), false);
    return;
  }
  if (std::holds_alternative<NfcState_Idle>(nfcState_)) {
    if (!model_->nfconboard) {
      nfcBloc_.add(NfcEvent_StartWriteSession{image});
    } else if (entry_.type == OrvDeviceType::DSPBRDG) {
      readcfgHeader().setDeviceID(static_cast<int>(model_->deviceId));
      nfcBloc_.add(NfcEvent_WriteThroughBRDG{static_cast<int>(model_->deviceId), model_->jumpNfcAck,
                                             WritecfgBRDGHeader().payloadLenght() - 2,
                                             hexNumber(model_->dsqCfgAddress), image});
    } else {
      nfcBloc_.add(NfcEvent_WriteDirect{static_cast<int>(model_->deviceId), image, model_->jumpNfcAck,
                                        model_->newLib.support, static_cast<int>(model_->newLib.fwmin)});
    }
  } else if (std::holds_alternative<NfcState_NotAvailable>(nfcState_) && arguments_.customValues.showNoNfcAlert) {
    _showAlert(q(t().no_nfc_device));
  }
}

void DeviceManagerScreenV2::nfcLock() {
  const auto found = layout();
  if (!model_ || !found) return;
  writecfgHeader().SetCFGsize(static_cast<int>(found->end));
  logInfo("Set writecfgHeader size to: " + std::to_string(found->end) + " ID=" + std::to_string(model_->deviceId),
          kTag);
  nfcBloc_.add(NfcEvent_ReadForPsw{static_cast<int>(model_->deviceId), model_->jumpNfcAck});
}

void DeviceManagerScreenV2::_checkPassword(const NfcState& state, const cfg_version& layout, Continue then) {
  const NfcBytes* frame = frameOf(state);
  if (frame == nullptr || frame->size() < kNfcImageOffset) {
    then(false);
    return;
  }
  const NfcBytes image(frame->begin() + static_cast<std::ptrdiff_t>(kNfcImageOffset), frame->end());
  std::int64_t user = 0;
  std::int64_t global = 0;
  try {
    user = layout.getUserPsw(image);
    global = layout.getGblPsw(image);
    logInfo("hw=" + std::to_string(layout.getRelHW(image)) + " fw=" + std::to_string(layout.getRelFW(image)) +
                " serial=" + std::to_string(layout.getSerial(image)),
            kTag);
  } catch (const std::exception& error) {
    logError(std::string("frame not readable: ") + error.what(), kTag);
    then(false);
    return;
  }
  if (user == 0) {
    then(true);
    return;
  }
  askPassword(q(t().password_insert), [this, user, global, then = std::move(then)](std::optional<int> entered) {
    const bool accepted = entered.has_value() && (*entered == user || *entered == global);
    if (!accepted) toast(q(t().password_wrong), false);
    then(accepted);
  });
}

void DeviceManagerScreenV2::onNfcState(const NfcState& state) {
  logInfo("[LISTENER][NfcBloc] _DeviceManagerScreenV2.BUILD state=" + describe(state), kTag);
  nfcState_ = state;
  if (const auto property = firstProperty(state)) {
    logInfo("buffer [got]: " + *property, kTag);
    logInfo("buffer [local]: " + maskedFrameText(nfcBuffer_), kTag);
  } else {
    logWarning("[NFC] state.props not present", kTag);
  }
  if (frameOf(state) != nullptr) {
    logInfo("Password check....", kTag);
    const auto found = layout();
    if (!found) {
      logError("_checkPassword = false", kTag);
      closeProgress();
      goToIdle();
      return;
    }
    _checkPassword(state, *found, [this, state](bool accepted) {
      if (!accepted) {
        logError("_checkPassword = false", kTag);
        closeProgress();
        goToIdle();
        return;
      }
      reactToNfcState(state);
    });
    return;
  }
  reactToNfcState(state);
}

void DeviceManagerScreenV2::showProgress(const QString& title, const QString& message, bool ring,
                                         const QColor& background, const QColor& text, const QString& image) {
  auto* alert = new WaitAlert(title, message, ring, background, text, image, this);
  alert->setNfcBloc(&nfcBloc_);
  alert->setObjectName("progressAlert");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setModal(true);
  progress_ = alert;
  alert->open();
}

void DeviceManagerScreenV2::closeProgress() {
  if (progress_) progress_->close();
  progress_ = nullptr;
}

void DeviceManagerScreenV2::goToIdle() { nfcBloc_.add(NfcEvent_GoToIdle{}); }

void DeviceManagerScreenV2::reactToNfcState(const NfcState& state) {
  const CustomDefaults& values = arguments_.customValues;
  std::visit(
      Overloaded{
          [&](const NfcState_OpInProgress& s) {
            logInfo("OpInProgress -> typeLevel1:" + toString(entry_.type) + " " +
                        (model_ ? toString(model_->type) : std::string("<none>")),
                    kTag);
            std::string image = values.assetTrqApproach;
            if (entry_.type == OrvDeviceType::DSPNFC) image = values.assetDspApproach;
            if (entry_.type == OrvDeviceType::DSPBRDG) image = values.assetBrdgApproach;
            closeProgress();
            showProgress(q(t().stayclosetodevice), q(s.text), false, Colours::orange, Colours::black, q(image));
          },
          [&](const NfcState_ChangeAlert&) {
            closeProgress();
            std::string image = "assets/images/icona_trq_hand_over.png";
            if (entry_.type == OrvDeviceType::DSPNFC) image = "assets/images/icona_dsp_hand_over.png";
            if (entry_.type == OrvDeviceType::DSPBRDG) image = values.assetBrdgHandOver;
            showProgress(q(t().stayclosetodevice), q(t().not_move), entry_.type == OrvDeviceType::DSPBRDG, Colours::green,
                         Colours::white, q(image));
          },
          [&](const NfcState_ReadedContent& s) {
            logInfo("frame length: " + std::to_string(s.frame.size()), kTag);
            nfcBuffer_ = s.frame;
            closeProgress();
            if (model_) deviceManagerBloc_.add(LoadDevice{model_->deviceId, s.frame, blocArgs()});
            goToIdle();
          },
          [&](const NfcState_ReadForPsw&) {
            closeProgress();
            askNewPassword([this](std::optional<int> entered) {
              const auto found = layout();
              // Every way out leaves the controller idle, so READ and WRITE keep working.
              if (!entered) toast(q(t().password_unchanged), false);
              if (!entered || !model_ || !found || !channelPlans_) return goToIdle();
              model_->info.psw_usr = *entered;
              try {
                const NfcBytes image =
                    model_->fromDeviceToBuffer(*found, channelPlans_->getPlan(model_->extras.plans.value));
                nfcBuffer_ = readcfgHeader().bytes();
                nfcBuffer_.insert(nfcBuffer_.end(), image.begin(), image.end());
              } catch (const std::exception& error) {
                logError(std::string("configuration not encoded: ") + error.what(), kTag);
                return goToIdle();
              }
              logInfo("Go to LoadDevice event with " + std::to_string(nfcBuffer_.size()), kTag);
              const int password = static_cast<int>(model_->info.psw_usr);
              deviceManagerBloc_.add(LoadDevice{model_->deviceId, nfcBuffer_, blocArgs()});
              nfcBloc_.add(NfcEvent_SetUserPsw{password});
            });
          },
          [&](const NfcState_ReadForPsw_iOS& s) {
            // The password was accepted: the write goes on with the frame prepared for it.
            nfcBloc_.add(NfcEvent_WritePreparedFrame{s.writeFrame});
          },
          [&](const NfcState_OpDone&) {
            logInfo("Operation is done!!", kTag);
            closeProgress();
            goToIdle();
          },
          [&](const NfcState_WrittenContent& s) {
            logInfo("written bytes: " + std::to_string(s.data.size()), kTag);
            closeProgress();
            goToIdle();
            const NfcBloc::TimeMarks& marks = nfcBloc_.timeMarks();
            if (marks.tagFound && marks.writeStarted && marks.writeFinished && marks.answerRead) {
              const auto now = uiScheduler().now();
              logError("TIME: Request=" + std::to_string(Time_GetPassed(*marks.tagFound, *marks.writeStarted)) +
                           "ms Read=" + std::to_string(Time_GetPassed(*marks.writeStarted, *marks.writeFinished)) +
                           "ms Write=" + std::to_string(Time_GetPassed(*marks.writeFinished, *marks.answerRead)) +
                           "ms Ack=" + std::to_string(Time_GetPassed(*marks.answerRead, now)) + "ms",
                       kTag);
              logError("TIME TOTAL=" + std::to_string(Time_GetPassed(*marks.tagFound, now)) + "ms", kTag);
            }
          },
          [&](const NfcState_WrittenContentMaybe&) {
            closeProgress();
            goToIdle();
          },
          [&](const NfcState_CommKO& s) {
            closeProgress();
            goToIdle();
            _showAlert(q(s.text + " \n" + t().please_retry));
          },
          [&](const NfcState_CRCerror&) {
            closeProgress();
            goToIdle();
            _showAlert(q(t().crc_error + "\n" + t().please_retry));
          },
          [&](const NfcState_PreviousOpError&) {
            closeProgress();
            goToIdle();
            _showAlert(q(t().generalerror + "\n" + t().pleasereboot));
          },
          [&](const NfcState_UnKwnownError&) {
            // Emitted only when the frame's release bytes read 0: a bad read, not an unknown cause.
            closeProgress();
            goToIdle();
            _showAlert(q(t().hwfwnotok));
          },
          [&](const NfcState_WrongDevice& s) {
            logInfo("Required: " + s.requiredName + " Read: " + s.foundName + " (" + std::to_string(s.foundId) + ")",
                    kTag);
            closeProgress();
            goToIdle();
            _showAlert_withOptions(s.requiredName, s.foundName, [this, s](bool go) {
              if (go) openFoundDevice(s.foundName, s.foundId);
            });
          },
          [&](const NfcState_WrongDeviceToBRDG& s) {
            closeProgress();
            goToIdle();
            _showAlert_withOptions(s.requiredName, s.foundName, [this, s](bool go) {
              if (!go) return;
              logInfo("Load device " + s.foundName, kTag);
              openFoundDevice(s.foundName, s.foundId);
            });
          },
          [&](const NfcState_NotAvailable&) {
            if (values.showNoNfcAlert) _showAlert(q(t().no_nfc_device));
          },
          [](const auto&) {},
      },
      state);
}

void DeviceManagerScreenV2::openFoundDevice(const std::string& foundName, int foundId) {
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) return;
  RouteArguments next;
  next.customValues = arguments_.customValues;
  const OrvDeviceType type =
      foundName.find("DS") != std::string::npos ? OrvDeviceType::DSPNFC : OrvDeviceType::TRQNFC;
  next.device = std::make_shared<OrvDevice>(foundName, foundId, type);
  Navigator::leaveThen(this, [navigator = QPointer<Navigator>(navigator), next] {
    if (navigator) navigator->replaceNamed(Routes::deviceManager, next);
  });
}

// ---- dialogs --------------------------------------------------------------------

void DeviceManagerScreenV2::_showAlert(const QString& message) {
  QDialog* dialog = dialogFrame(this, "alertDialog");
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* text = new QLabel(message, dialog);
  text->setObjectName("alertText");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(20);
  column->addWidget(iconLabel("warning", Colours::orange, 40, dialog));
  QPushButton* close = blueButton(q(t().close), "alertClose", 16, dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignRight);
  dialog->open();
}

void DeviceManagerScreenV2::_showYesNoAlert(const QString& title, const QString& message, const QString& yes,
                                            const QString& no, const QString& iconName, Continue then) {
  QDialog* dialog = dialogFrame(this, "yesNoDialog");
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName("yesNoTitle");
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* text = new QLabel(message, dialog);
  text->setObjectName("yesNoText");
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(10);
  column->addWidget(iconLabel(iconName, toQColor(arguments_.customValues.colorPrimary), 40, dialog));
  auto* row = new QHBoxLayout;
  QPushButton* noButton = blueButton(no, "yesNoNo", 16, dialog);
  QPushButton* yesButton = blueButton(yes, "yesNoYes", 16, dialog);
  row->addWidget(noButton);
  row->addStretch(1);
  row->addWidget(yesButton);
  column->addLayout(row);
  connect(noButton, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(yesButton, &QPushButton::clicked, dialog, &QDialog::accept);
  // Closed any other way, the question counts as unanswered: nothing goes on.
  connect(dialog, &QDialog::finished, this, [then = std::move(then)](int result) { then(result == QDialog::Accepted); });
  dialog->open();
}

void DeviceManagerScreenV2::_showAlert_withOptions(const std::string& requiredName, const std::string& foundName,
                                                   Continue then) {
  QDialog* dialog = dialogFrame(this, "wrongDeviceDialog");
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* text = new QLabel(q(t().device_requested + "\n" + requiredName + "\n\n" + t().device_read + "\n" + foundName),
                          dialog);
  text->setObjectName("wrongDeviceText");
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(20);
  column->addWidget(iconLabel("highlight_off", Colours::black, 50, dialog));
  auto* row = new QHBoxLayout;
  QPushButton* go = blueButton(q(t().gotodevice + " " + foundName), "wrongDeviceGo", 18, dialog);
  QPushButton* close = blueButton(q(t().close), "wrongDeviceClose", 18, dialog);
  row->addWidget(go);
  row->addWidget(close);
  column->addLayout(row);
  connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(dialog, &QDialog::finished, this, [then = std::move(then)](int result) { then(result == QDialog::Accepted); });
  dialog->open();
}

void DeviceManagerScreenV2::askPassword(const QString& message, std::function<void(std::optional<int>)> then) {
  auto* dialog = new PasswordReqWidget(message, 3, this);
  dialog->setObjectName("passwordDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this,
          [dialog, then = std::move(then)](int) { then(dialog->passcode()); });
  dialog->open();
}
