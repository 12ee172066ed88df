/*
 * Builds the station page in one of two ways: with a reader present the panel goes up at once,
 * otherwise a text holds its place until a reader arrives. Both ways lead to showStation, which
 * loads the factory settings and puts the reason into the body if that fails. The panel is handed
 * the controller and the link, which the screen owns and shuts down in its destructor.
 */
#include "screen/collaudo/collaudo_dsp_screen.h"

#include <QLabel>
#include <QScrollArea>

#include "platform/app_services.h"
#include "screen/collaudo/factory_settings.h"
#include "screen/collaudo/zentalo_widget.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {
constexpr char kTag[] = "collaudo_dsp_screen";
}

CollaudoDspScreen::CollaudoDspScreen(const RouteArguments& arguments, QWidget* parent)
    : PageScaffold(parent),
      arguments_(arguments),
      nfcBloc_(std::make_unique<NfcBloc>(uiScheduler())),
      link_(std::make_unique<CollaudoNfcLink>(NfcHelper::service(), uiScheduler())) {
  setObjectName("collaudoDspScreen");
  appBar()->setTitle(arguments_.title);
  setDrawer([this] { return DrawerMenuGenerator::generateDrawer(this, arguments_); });
  if (NfcHelper::isNfcAvailable()) {
    showStation();
    return;
  }
  // Every exchange of the station needs a reader: nothing here could be sent
  // until one is plugged in.
  auto* noNfc = new QLabel("Device doesn't have NFC");
  noNfc->setObjectName("noNfcText");
  noNfc->setAlignment(Qt::AlignCenter);
  setBody(noNfc);
  readersWatch_.emplace(nfcBloc_->service().watchReaderArrival([this] {
    readersWatch_.reset();
    showStation();
  }));
}

void CollaudoDspScreen::showStation() {
  try {
    // Read before any widget is made, so a failed read leaves panel_ null.
    const FactorySettings settings = FactorySettings::getFromJsonAsset();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Placed before filled: a filled widget moved in would be styled again.
    setBody(scroll);
    panel_ = new ZentaloWidget(settings, *nfcBloc_, *link_, arguments_.customValues, scroll->viewport());
    scroll->setWidget(panel_);
  } catch (const std::exception& error) {
    logError(std::string("factory settings not loaded: ") + error.what(), kTag);
    auto* failure = new QLabel(QString::fromStdString(error.what()));
    failure->setObjectName("settingsError");
    failure->setWordWrap(true);
    failure->setAlignment(Qt::AlignCenter);
    setBody(failure);
  }
}

CollaudoDspScreen::~CollaudoDspScreen() {
  // Runs while the panel still exists. The link and the controller are destroyed right after this
  // body, the child widgets only later with the base class, so the panel's own destructor must not
  // use either.
  link_->cancel();
  nfcBloc_->close();
}
