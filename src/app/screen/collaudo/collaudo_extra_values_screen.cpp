/*
 * Shows the factory settings as rows and carries out a row's command over NFC. A button press
 * reaches _selectAction, which opens the writing dialog and starts the exchange on the link; the
 * completion callback closes the dialog and writes the outcome on the row. TEMP goes further: its
 * success asks the controller for the waiting state, and onNfcState then shows the wait page,
 * requests the value and prints it on the row. The rows share generalParams_, so a new serial
 * number can change what the GBL_PSW row shows.
 */
#include "screen/collaudo/collaudo_extra_values_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app_theme.h"
#include "i18n/strings.h"
#include "platform/app_services.h"
#include "qt_text.h"
#include "screen/collaudo/collaudo_frames.h"
#include "screen/collaudo/general_value_widget.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "utils/overloaded.h"

namespace {
constexpr char kTag[] = "collaudo_extra_values";
// Byte positions in the temperature answer, one byte for each reading.
constexpr int kTempNowOffset = 16;
constexpr int kTempMaxOffset = 17;
}  // namespace

CollaudoExtraValuesScreen::CollaudoExtraValuesScreen(const RouteArguments& arguments, QWidget* parent)
    : PageScaffold(parent),
      arguments_(arguments),
      nfcBloc_(std::make_unique<NfcBloc>(uiScheduler())),
      link_(std::make_unique<CollaudoNfcLink>(NfcHelper::service(), uiScheduler())) {
  setObjectName("collaudoExtraValuesScreen");
  appBar()->setTitle(arguments_.title);
  setDrawer([this] { return DrawerMenuGenerator::generateDrawer(this, arguments_); });

  // Placed before filled: a filled widget moved in would be styled again.
  stack_ = new QStackedWidget;
  setBody(stack_);
  noNfc_ = new QLabel("Device doesn't have NFC");
  noNfc_->setObjectName("noNfcText");
  noNfc_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(noNfc_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName("rowsPage");
  scroll->setWidgetResizable(true);
  rowsPage_ = scroll;
  stack_->addWidget(rowsPage_);
  stack_->setCurrentWidget(rowsPage_);
  fillRows(*scroll);

  // Listening comes before the session starts, so the states that the start brings reach
  // onNfcState.
  nfcBloc_->listen([this](const NfcState& state) { onNfcState(state); });
  nfcBloc_->add(NfcEvent_StartSession{});
  // A reader plugged in after the screen found none brings the rows back.
  readersWatch_.emplace(nfcBloc_->service().watchReaderArrival([this] {
    // An arrival while the rows are in use is ignored, so it does not send the controller to idle.
    // The flag is cleared before the event is added because onNfcState picks the page by it.
    if (!nfcMissing_) return;
    nfcMissing_ = false;
    nfcBloc_->add(NfcEvent_GoToIdle{});
  }));
}

// The rows of the factory settings in a scrolling column, or why they are missing.
void CollaudoExtraValuesScreen::fillRows(QScrollArea& page) {
  auto* column = new QWidget;
  page.setWidget(column);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(8);
  try {
    const FactorySettings settings = FactorySettings::getFromJsonAsset();
    generalParams_ = GeneralParams::fromSettings(settings);
    for (GeneralValue& row : generalValueRows(settings, generalParams_)) rows_.push_back(std::move(row));
    for (GeneralValue& row : rows_) {
      // The widget refers to the row inside rows_ and holds no copy, so a value entered there is
      // the one generalValueFrame later works from.
      auto* widget =
          new GeneralValueWidget(row, generalParams_, [this](GeneralValueWidget& w) { _selectAction(w); }, column);
      rowWidgets_.push_back(widget);
      layout->addWidget(widget);
      if (row.header == "SERIAL") {
        // The GBL_PSW row's value follows every new serial number.
        connect(widget, &GeneralValueWidget::valueSubmitted, this, [this] {
          // Looked up when the signal fires, since the GBL_PSW row may be created after SERIAL.
          // Without such a row nothing happens.
          if (GeneralValueWidget* psw = rowWidget("GBL_PSW")) psw->refresh();
        });
      }
    }
  } catch (const std::exception& error) {
    // Rows added before the failure stay in the layout, and the reason appears below them.
    logError(std::string("factory settings not loaded: ") + error.what(), kTag);
    auto* failure = new QLabel(q(error.what()));
    failure->setObjectName("settingsError");
    failure->setWordWrap(true);
    layout->addWidget(failure);
  }
  layout->addStretch();
}

CollaudoExtraValuesScreen::~CollaudoExtraValuesScreen() {
  // The frame builder given to the link points into rows_ and generalParams_, so the link goes
  // first, while both still exist.
  link_.reset();
  nfcBloc_->close();
}

// Null is a normal result, for instance when the settings could not be loaded, so callers test it.
GeneralValueWidget* CollaudoExtraValuesScreen::rowWidget(const QString& header) const {
  for (GeneralValueWidget* widget : rowWidgets_) {
    if (q(widget->row().header) == header) return widget;
  }
  return nullptr;
}

QWidget* CollaudoExtraValuesScreen::currentBody() const { return stack_->currentWidget(); }

void CollaudoExtraValuesScreen::onNfcState(const NfcState& state) {
  logInfo("[LISTENER][NfcBloc] CollaudoExtraValuesScreen.BUILD state=" + describe(state), kTag);
  // The last handler is generic and takes every state not named before it. A state added to
  // NfcState therefore compiles without a handler of its own and simply shows the rows, or the
  // missing-reader text while nfcMissing_ is set.
  std::visit(Overloaded{
                 [this](const NfcState_NotAvailable&) {
                   // Stays set until a reader arrives, so a later state that falls to the generic
                   // handler cannot bring the rows back early.
                   nfcMissing_ = true;
                   stack_->setCurrentWidget(noNfc_);
                 },
                 [this](const NfcState_WaitReadedValue&) {
                   showWaitPage();
                   nfcBloc_->add(NfcEvent_ReadValue{});
                 },
                 [this](const NfcState_ReadedTemp& s) {
                   stack_->setCurrentWidget(rowsPage_);
                   if (GeneralValueWidget* temp = rowWidget("TEMP")) {
                     // Index 17 must exist, so at least 18 bytes are needed. A shorter answer is
                     // logged and leaves the row's message as it was.
                     if (s.data.size() > static_cast<std::size_t>(kTempMaxOffset)) {
                       // With 41 in byte 17 and 23 in byte 16 the row reads "[MAX: 41°C][NOW:
                       // 23°C]".
                       temp->setMessage("[MAX: " + QString::number(s.data[kTempMaxOffset]) + "°C][NOW: " +
                                        QString::number(s.data[kTempNowOffset]) + "°C]");
                     } else {
                       logError("temperature answer too short: " + std::to_string(s.data.size()) + " bytes", kTag);
                     }
                   }
                   // Sent after a short answer too, so the controller goes back to idle either
                   // way.
                   nfcBloc_->add(NfcEvent_GoToIdle{});
                 },
                 [this](const auto&) { stack_->setCurrentWidget(nfcMissing_ ? noNfc_ : rowsPage_); },
             },
             state);
}

void CollaudoExtraValuesScreen::showWaitPage() {
  if (waitPage_) {
    // removeWidget only takes the old page out of the stack and does not delete it, hence the
    // separate deleteLater.
    stack_->removeWidget(waitPage_);
    waitPage_->deleteLater();
  }
  auto* alert = new WaitAlert(q(t().stayclose), "Waiting data from device", true, Colours::white, Colours::black,
                              q(arguments_.customValues.assetDspApproach), this);
  // Clears the dialog's window flag, so the layout can hold it as part of the page.
  alert->setWindowFlags(Qt::Widget);
  alert->setNfcBloc(nfcBloc_.get());
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  layout->addWidget(alert, 0, Qt::AlignHCenter);
  layout->addStretch();
  waitPage_ = page;
  stack_->addWidget(waitPage_);
  stack_->setCurrentWidget(waitPage_);
}

void CollaudoExtraValuesScreen::showWriting() {
  // writing_ holds one dialog. Overwriting it while another is open would leave that one with
  // nothing to close it.
  closeWriting();
  auto* alert = new WaitAlert(q(t().stayclose), "Writing setting", true, Colours::blue, Colours::white,
                              q(arguments_.customValues.assetDspApproach), this);
  alert->setNfcBloc(nfcBloc_.get());
  // The dialog deletes itself when closed. writing_ is a QPointer and turns null with it, so a
  // later closeWriting does no harm.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setModal(true);
  if (QPushButton* cancel = alert->cancelButton()) {
    // The controller has been told; the exchange is dropped and the dialog goes.
    connect(cancel, &QPushButton::clicked, this, [this] {
      link_->cancel();
      closeWriting();
    });
  }
  writing_ = alert;
  // open() returns at once, unlike exec(), so _selectAction can go on to start the exchange under
  // the dialog.
  alert->open();
}

void CollaudoExtraValuesScreen::closeWriting() {
  if (writing_) writing_->close();
  writing_ = nullptr;
}

void CollaudoExtraValuesScreen::showAnswer(const std::string& header, FactoryAnswer answer) {
  if (GeneralValueWidget* row = rowWidget(q(header))) row->setMessage(q(factoryAnswerText(answer)));
}

void CollaudoExtraValuesScreen::_selectAction(GeneralValueWidget& widget) {
  logInfo("Entering General Value management", kTag);
  const GeneralValue& row = widget.row();
  const std::string header = row.header;
  showWriting();
  // An answer may come after the screen is gone. The callbacks test this pointer first and carry
  // their own copy of the header.
  QPointer<CollaudoExtraValuesScreen> screen(this);
  try {
    // UPGRADE has its own call on the link and does not go through generalValueFrame.
    if (header == "UPGRADE") {
      link_->upgrade([screen, header](FactoryAnswer answer) {
        if (!screen) return;
        if (answer != FactoryAnswer::done) logError("UPGRADE not completed", kTag);
        screen->closeWriting();
        screen->showAnswer(header, answer);
      });
      return;
    }
    const GeneralValue* rowPtr = &row;
    link_->exchange(
        [this, rowPtr] {
          // Built when the link asks for it, from the row and parameters as they are then. rowPtr
          // stays valid because rows_ is not changed after fillRows.
          const std::optional<NfcBytes> frame = generalValueFrame(*rowPtr, generalParams_);
          if (!frame) throw std::runtime_error(rowPtr->header + " has no command");
          return *frame;
        },
        [screen, header](FactoryAnswer answer) {
          if (!screen) return;
          screen->closeWriting();
          if (answer != FactoryAnswer::done) logError(header + " not carried out", kTag);
          // For TEMP the exchange is only the first half: the value must still be read, so no
          // answer text is shown yet and the controller is moved to waiting.
          if (answer == FactoryAnswer::done && header == "TEMP") {
            screen->nfcBloc_->add(NfcEvent_WaitReadValue{});
            return;
          }
          screen->showAnswer(header, answer);
        });
  } catch (const std::exception& error) {
    logError(std::string("ERRORE: ") + error.what(), kTag);
    // The modal dialog is already open when starting the exchange throws. Left open, it would keep
    // blocking the rows.
    closeWriting();
  }
}
