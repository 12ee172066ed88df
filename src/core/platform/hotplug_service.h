#pragma once
#include <functional>

// USB arrivals and removals of the device family, delivered on the
// user-interface thread with a device number.
enum class HotplugKind { arrived, left };

struct HotplugNotification {
  int deviceNumber = 0;
  HotplugKind kind = HotplugKind::arrived;
  bool operator==(const HotplugNotification&) const = default;
};

class HotplugService {
 public:
  using Handler = std::function<void(const HotplugNotification&)>;
  virtual ~HotplugService() = default;
  // Returns an id for unsubscribe.
  virtual int subscribe(Handler handler) = 0;
  virtual void unsubscribe(int id) = 0;
};
