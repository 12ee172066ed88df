/*
 * Shows the device catalogue as tabs of cards and makes them anew whenever the bloc's state
 * changes or a USB device comes or goes. Both paths meet in rebuild(), which shows a loading text
 * until the state holds a catalogue. The hot-plug subscription is held from construction to
 * destruction and may be absent, in which case the page still works but its marks follow only the
 * bloc's states. A tap on a card replaces this page with the device manager for that model.
 */
#include "screen/devices_browser/devices_browser_screen.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "i18n/strings.h"
#include "navigator.h"
#include "platform/app_services.h"
#include "screen/devices_browser/device_card.h"
#include "utils/debug_console.h"
#include "widgets/drawer_menu_generator.h"
#include "utils/usb_utils.h"

namespace {

constexpr const char* kTag = "devices_browser_screen";

}  // namespace

DevicesBrowserScreen::DevicesBrowserScreen(const RouteArguments& arguments, QWidget* parent)
    : PageScaffold(parent), arguments_(arguments), bloc_(std::make_unique<DevicesBrowserBloc>()) {
  setObjectName("devicesBrowserScreen");
  appBar()->setTitle(arguments_.title);
  setDrawer([this] { return DrawerMenuGenerator::generateDrawer(this, arguments_); });

  if (const auto devices = usbDeviceList(); !devices) {
    logError("ERRORE initState: the USB library did not start, no device list", kTag);
  } else {
    // An empty list is only logged; the subscription below is still made, so a device plugged in
    // later is noticed.
    if (devices->empty()) {
      logWarning("[init state] no usb devices connected", kTag);
    } else {
      logInfo("[init state] is there a ORV device?", kTag);
    }
    try {
      hotplugSubscription_ = hotplugService().subscribe(
          [screen = QPointer<DevicesBrowserScreen>(this)](const HotplugNotification& notification) {
            if (screen) screen->onHotplug(notification);
          });
    } catch (const std::exception& error) {
      logError(std::string("ERRORE initState: ") + error.what(), kTag);
    }
  }

  // The listener is in place and the loading text shown before the load is requested, so the
  // resulting states find a page ready to take them.
  bloc_->listen([this](const DevicesBrowserState&) { rebuild(); });
  rebuild();
  bloc_->add(LoadDevices{arguments_.customValues.assetDevicesList});
}

DevicesBrowserScreen::~DevicesBrowserScreen() {
  if (hotplugSubscription_) {
    hotplugService().unsubscribe(*hotplugSubscription_);
    logInfo("Attached-Detached subscription disposed", kTag);
  }
  bloc_->close();
}

// Null while the body is the loading text, since the cast then fails; callers have to check.
QTabWidget* DevicesBrowserScreen::tabs() const { return qobject_cast<QTabWidget*>(body()); }

std::vector<DeviceCard*> DevicesBrowserScreen::cards(int index) const {
  std::vector<DeviceCard*> result;
  QTabWidget* tabWidget = tabs();
  if (tabWidget == nullptr || tabWidget->widget(index) == nullptr) return result;
  for (DeviceCard* card : tabWidget->widget(index)->findChildren<DeviceCard*>()) result.push_back(card);
  // Sorted by position on the page, as the order of findChildren() is not a promise about layout.
  // The cards share one parent, so their y values compare directly.
  std::sort(result.begin(), result.end(), [](const DeviceCard* a, const DeviceCard* b) { return a->y() < b->y(); });
  return result;
}

void DevicesBrowserScreen::onHotplug(const HotplugNotification& notification) {
  // Runs before the rebuild, which asks for the attach marks again.
  orvUsbHotplugReaction(notification);
  rebuild();
}

void DevicesBrowserScreen::rebuild() {
  const auto* loaded = std::get_if<DevicesBrowserStateLoaded>(&bloc_->state());
  if (loaded == nullptr) {
    // Kept through the states before the catalogue (idle, loading).
    if (body() != nullptr && body()->objectName() == "loadingText") return;
    auto* text = new QLabel(QString::fromStdString(t().loading));
    text->setObjectName("loadingText");
    text->setAlignment(Qt::AlignCenter);
    setBody(text);
    return;
  }
  // Read before setBody() puts new tabs in place of the old ones, so that a hot-plug does not
  // throw the user back to the first tab.
  const int current = tabs() != nullptr ? tabs()->currentIndex() : 0;
  // Containers are placed before they are filled: under the style sheet a
  // widget given a new parent is restyled with everything inside it.
  auto* tabWidget = new QTabWidget(this);
  tabWidget->setObjectName("categoryTabs");
  tabWidget->setDocumentMode(true);
  setBody(tabWidget);
  for (const OrvDeviceCategory& category : loaded->catalogue.categories) {
    // Hidden categories get no tab, so a tab index is not an index into the catalogue's
    // categories.
    if (!DevicesBrowserBloc::isHidden(category)) addCategoryPage(tabWidget, category);
  }
  // If the remembered tab no longer exists, for example index 2 with two tabs left, the new
  // widget's own choice stands.
  if (current >= 0 && current < tabWidget->count()) tabWidget->setCurrentIndex(current);
}

void DevicesBrowserScreen::addCategoryPage(QTabWidget* tabWidget, const OrvDeviceCategory& category) {
  // The marks run parallel to category.devices and are read by the same index below, so there must
  // be one for each device.
  const std::vector<bool> marks = DevicesBrowserBloc::registerUsbCategory(category);
  auto* scroll = new QScrollArea;
  scroll->setObjectName("categoryPage");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  tabWidget->addTab(scroll, QString::fromStdString(category.name));
  auto* list = new QWidget;
  scroll->setWidget(list);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);
  for (std::size_t i = 0; i < category.devices.size(); ++i) {
    auto* card = new DeviceCard(category.devices[i], marks[i], list);
    // The entry is captured by value, so the card's handler keeps the model alive whatever happens
    // to the catalogue.
    connect(card, &DeviceCard::tapped, this, [this, entry = category.devices[i]] { open(entry); });
    column->addWidget(card);
  }
  // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
  column->addStretch(1);
}

void DevicesBrowserScreen::open(const std::shared_ptr<OrvDevice>& entry) {
  logInfo("_genTabViewItem -> Touched a device -> go to " + Routes::deviceManager.toStdString() + " with " +
              entry->name,
          kTag);
  Navigator* navigator = Navigator::of(this);
  // Outside a navigator a tap is logged and nothing else happens.
  if (navigator == nullptr) return;
  RouteArguments next;
  next.customValues = arguments_.customValues;
  next.device = entry;
  navigator->replaceNamed(Routes::deviceManager, next);
}
