#include "screen/test_nfc/nfc_service_page.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "navigator.h"
#include "platform/app_services.h"
#include "widgets/drawer_menu_generator.h"

namespace {

// States in which the controller has a tag session open (or is about to
// open the second one of the bridge exchange).
bool sessionPending(const NfcState& state) {
  return std::holds_alternative<NfcState_TestNfc>(state) || std::holds_alternative<NfcState_SearchNfc>(state) ||
         std::holds_alternative<NfcState_ChangeAlert>(state);
}

}  // namespace

NfcServicePage::NfcServicePage(const RouteArguments& arguments, NfcState initial, QWidget* parent)
    : PageScaffold(parent),
      arguments_(arguments),
      bloc_(std::make_unique<NfcBloc>(uiScheduler())),
      state_(std::move(initial)) {
  appBar()->setTitle(arguments_.title);
  setDrawer([this] { return DrawerMenuGenerator::generateDrawer(this, arguments_); });

  auto* scroll = new QScrollArea;
  scroll->setObjectName("serviceBody");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  content->setObjectName("serviceBodyContent");
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(16, 0, 16, 16);
  column_->setSpacing(0);
  column_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  column_->addSpacing(10);
  scroll->setWidget(content);
  setBody(scroll);
}

NfcServicePage::~NfcServicePage() {
  // Leaving while a session waits for a tag cancels it, so the platform does
  // not go on polling for a screen that is gone. The page hears nothing more.
  if (!bloc_->isClosed() && sessionPending(bloc_->state())) {
    bloc_->removeListener(listener_);
    bloc_->add(NfcEvent_OpCanceledByUser{});
  }
  closeBloc();
}

void NfcServicePage::start(NfcEvent start) {
  listener_ = bloc_->listen([this](const NfcState& state) {
    state_ = state;
    onNfcState(state);
  });
  startEvent_ = start;
  bloc_->add(std::move(start));
  readersWatch_.emplace(bloc_->service().watchReaderArrival([this] { followReaders(); }));
}

void NfcServicePage::followReaders() {
  if (bloc_->isClosed() || !startEvent_) return;
  if (std::holds_alternative<NfcState_NotAvailable>(state_)) bloc_->add(*startEvent_);
}

void NfcServicePage::closeBloc() {
  bloc_->removeListener(listener_);
  bloc_->close();
}

void NfcServicePage::showWait(const std::optional<EmbeddedWait>& wait) {
  // The same notice stays as it is (its animation keeps running).
  if (wait == shownWait_ && (!wait || wait_)) return;
  if (wait_) {
    column_->removeWidget(wait_);
    wait_->hide();
    wait_->deleteLater();
    wait_ = nullptr;
  }
  shownWait_ = wait;
  if (!wait) return;
  QWidget* content = column_->parentWidget();
  auto* alert = new WaitAlert(wait->title, wait->message, false, wait->background, wait->text, wait->image, content);
  alert->setWindowFlags(Qt::Widget);  // part of the page, not a dialog
  alert->setNfcBloc(bloc_.get());
  column_->addWidget(alert, 0, Qt::AlignHCenter);
  alert->show();
  wait_ = alert;
}

ResultAlert* NfcServicePage::openResult(const QString& title, const QString& text, const QString& iconName,
                                        const QColor& background, int titleSize, int textSize) {
  auto* alert = new ResultAlert(title, text, iconName, background, titleSize, textSize, this);
  result_ = alert;
  return alert;
}

Navigator* NfcServicePage::leave(bool* popped) {
  closeBloc();
  Navigator* navigator = Navigator::of(this);
  bool went = false;
  if (navigator != nullptr && navigator->top() == Navigator::pageOf(this)) went = navigator->pop();
  if (popped != nullptr) *popped = went;
  return navigator;
}

std::string NfcServicePage::argumentsText() const {
  return "arguments: title=" + arguments_.title.toStdString() + " customValues=" + arguments_.customValues.appFlavor;
}
