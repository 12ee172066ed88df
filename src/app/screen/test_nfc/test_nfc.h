#pragma once
// The NFC reader test: reads any tag that carries a text record and shows
// the text, so a technician can tell the reader works.

#include "screen/test_nfc/nfc_service_page.h"

class TestNfcScreen : public NfcServicePage {
  Q_OBJECT
 public:
  static inline const char* route = "test-nfc";

  explicit TestNfcScreen(const RouteArguments& arguments, QWidget* parent = nullptr);

 protected:
  void onNfcState(const NfcState& state) override;

 private:
  void rebuildBody();
  void _showAlert(const QString& title, const QString& text, const QString& iconName, const QColor& colour);
};
