// The start-up preparation: a report's leaves the USB link alone; the window's
// has the first device list ready once finish() returns, before the start
// screen asks for it.

#include <fontconfig/fontconfig.h>

#include <QTest>

#include "platform/start_up_preparation.h"
#include "utils/usb_utils.h"

class StartUpPreparationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aReportOpensNoUsbLinkAndTheWindowFindsTheDeviceListReady() {
    {
      StartUpPreparation report(StartUpPreparation::Need::fonts);
      report.finish();
    }
    QVERIFY(!usbDeviceList().has_value());

    StartUpPreparation window(StartUpPreparation::Need::fontsAndUsbLink);
    window.finish();
    QVERIFY(usbDeviceList().has_value());
  }

  // No toolkit font database here to hand fontconfig's configuration back.
  void cleanupTestCase() { FcFini(); }
};

QTEST_GUILESS_MAIN(StartUpPreparationTest)
#include "start_up_preparation_test.moc"
