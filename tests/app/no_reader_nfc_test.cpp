/*
 * Checks that a service without a reader refuses each operation at once, and that NfcBloc turns
 * this into a NotAvailable state; the service is swapped in through NfcHelper's global setting,
 * which the second test puts back.
 */
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "manual_scheduler.h"
#include "no_reader_nfc_tag_service.h"
#include "screen/nfc/bloc_nfc.h"
#include "utils/nfc_helper.h"

// The app's NFC service on a computer without a reader, behind the controller.
class NoReaderNfcTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reportsUnavailableAndFailsAtOnce() {
    NoReaderNfcTagService service;
    QVERIFY(!service.isAvailable());
    QVERIFY(service.readRaw(16).empty());
    QVERIFY(!service.writeRaw({1, 2, 3}));
    // Starting a session is the one call here that throws; reading gives an empty result and
    // writing gives false.
    QVERIFY_THROWS_EXCEPTION(NfcSessionError, service.startSession([](const NfcTag&) {}, "READING DEVICE", {}));
  }

  void controllerSeesNotAvailable() {
    NfcHelper::setService(std::make_shared<NoReaderNfcTagService>());
    QVERIFY(!NfcHelper::isNfcAvailable());
    ManualScheduler scheduler;
    NfcBloc bloc(scheduler);
    std::vector<std::string> seen;
    bloc.listen([&](const NfcState& state) { seen.push_back(describe(state)); });
    bloc.add(NfcEvent_StartSession{});
    bloc.add(NfcEvent_StartTestSession{});
    bloc.add(NfcEvent_GoToIdle{});
    bloc.add(NfcEvent_StartSearchSession{});
    // Even with no service set, service() must return an object that can be called.
    NfcHelper::setService(nullptr);
    QVERIFY(NfcHelper::service().openChannel("") == nullptr);  // no channel for the device operations either
    // Four events give three states: the two starts in a row show NotAvailable once, and it comes
    // again only after Idle.
    const std::vector<std::string> expected{"NfcState_NotAvailable", "NfcState_Idle", "NfcState_NotAvailable"};
    QCOMPARE(seen, expected);
  }
};

QTEST_MAIN(NoReaderNfcTest)
#include "no_reader_nfc_test.moc"
