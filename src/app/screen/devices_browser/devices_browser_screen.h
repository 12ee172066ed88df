#pragma once
// The start screen: the device catalogue as one tab per category and one card
// per model, with the attach mark of every USB model kept current by the
// hot-plug notifications. A tap opens the device manager in its place.

#include <memory>
#include <optional>
#include <vector>

#include "route_arguments.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "widgets/page_scaffold.h"

class DeviceCard;
class QTabWidget;
struct HotplugNotification;

class DevicesBrowserScreen : public PageScaffold {
  Q_OBJECT
 public:
  static inline const char* route = "devices_browser";

  explicit DevicesBrowserScreen(const RouteArguments& arguments, QWidget* parent = nullptr);
  ~DevicesBrowserScreen() override;

  DevicesBrowserBloc& bloc() { return *bloc_; }
  // Nothing while the catalogue is not loaded.
  QTabWidget* tabs() const;
  // The cards of the tab at `index`, top to bottom.
  std::vector<DeviceCard*> cards(int index) const;

 private:
  void rebuild();
  void onHotplug(const HotplugNotification& notification);
  void addCategoryPage(QTabWidget* tabWidget, const OrvDeviceCategory& category);
  void open(const std::shared_ptr<OrvDevice>& entry);

  RouteArguments arguments_;
  std::unique_ptr<DevicesBrowserBloc> bloc_;
  std::optional<int> hotplugSubscription_;
};
