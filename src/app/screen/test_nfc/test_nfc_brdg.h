#pragma once
// The BRDG-02 identification: asks the bridge which device is attached to
// it, shows the answer and can open the device manager for that device
// through the bridge, in place of the screen below this one.

#include <functional>
#include <string>

#include "screen/test_nfc/nfc_service_page.h"

class TestBrdgScreen : public NfcServicePage {
  Q_OBJECT
 public:
  static inline const char* route = "test-brdg";

  explicit TestBrdgScreen(const RouteArguments& arguments, QWidget* parent = nullptr);

 protected:
  void onNfcState(const NfcState& state) override;

 private:
  void rebuildBody();
  // Any button leaves the page; with `then`, it is told which (true for
  // "Go to", false for CLOSE) and leaves the page itself.
  void _showAlert(bool offerDevice, const QString& title, const QString& text, const QString& iconName,
                  const QColor& colour, std::function<void(bool)> then = {});
  void goToDevice(const std::string& foundName, int foundId);
};
