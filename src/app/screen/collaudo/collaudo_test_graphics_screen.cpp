/*
 * Lays out four waiting alerts and one result alert as ordinary widgets in a scrolling column. No
 * controller is attached to them, so they show fixed content. The waiting alerts come from a local
 * table of message, colours and picture, where two pictures follow the flavour record and two are
 * fixed paths.
 */
#include "screen/collaudo/collaudo_test_graphics_screen.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app_theme.h"
#include "i18n/strings.h"
#include "qt_text.h"
#include "widgets/nfc_widgets/wait_alert.h"

CollaudoTestGraphicsScreen::CollaudoTestGraphicsScreen(const RouteArguments& arguments, QWidget* parent)
    : PageScaffold(parent), arguments_(arguments) {
  setObjectName("collaudoTestGraphicsScreen");
  appBar()->setTitle(arguments_.title);
  setDrawer([this] { return DrawerMenuGenerator::generateDrawer(this, arguments_); });

  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(10);
  const QString title = q(t().stayclose);
  const CustomDefaults& values = arguments_.customValues;
  struct Entry {
    QString message;
    QColor background;
    QColor text;
    std::string image;
  };
  const Entry entries[] = {
      {"STAY CLOSER", Colours::orange, Colours::black, values.assetDspApproach},
      {"DON'T MOVE", Colours::green, Colours::white, "assets/images/icona_dsp_hand_over.png"},
      {"STAY CLOSER", Colours::orange, Colours::black, values.assetTrqApproach},
      {"DON'T MOVE", Colours::green, Colours::white, "assets/images/icona_trq_hand_over.png"},
  };
  int index = 0;
  for (const Entry& entry : entries) {
    auto* alert = new WaitAlert(title, entry.message, false, entry.background, entry.text, q(entry.image), column);
    // A dialog is a top-level window even when it has a parent. Without this it would not be drawn
    // in the column.
    alert->setWindowFlags(Qt::Widget);
    // The dialog paints its colour through its own object name: keep it.
    alert->setProperty("galleryIndex", ++index);
    layout->addWidget(alert);
    dialogs_.append(alert);
  }
  auto* result = new GeneralAlert(q(t().opresult), "OK", Colours::white, "check_circle_outline", Colours::green,
                                  column);
  result->setWindowFlags(Qt::Widget);
  layout->addWidget(result);
  // Appended last, so dialogs() matches the order on screen.
  dialogs_.append(result);
  layout->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setObjectName("galleryScroll");
  scroll->setWidgetResizable(true);
  // The scroll area takes ownership of the column, which already has its layout and contents.
  scroll->setWidget(column);
  setBody(scroll);
}
