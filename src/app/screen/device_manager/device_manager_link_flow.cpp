// The device manager's READ, WRITE and password over the unit's link: USB,
// or NFC directly, through the bridge or on a passive tag. Each step of a
// device operation runs on that link's worker, one at a time, the outcome
// back on the UI thread; the screen asks passwords and shows outcomes.

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <exception>

#include "global_var.h"
#include "i18n/strings.h"
#include "operations/device_operations.h"
#include "operations/nfc_unit_link.h"
#include "operations/operation_sequence.h"
#include "operations/unit_link.h"
#include "platform/app_services.h"
#include "utils/link_worker.h"
#include "utils/local_time.h"
#include "qt_text.h"
#include "screen/device_manager/device_manager_screen.h"
#include "utils/debug_console.h"
#include "widgets/link_progress_bar.h"

namespace {

constexpr const char* kTag = "device_manager";
// How long an NFC step looks for a tag before the window asks for one.
constexpr std::chrono::milliseconds kTagRequestDelay{150};

}  // namespace

// One NFC operation's tag, link and cancel flag, shared with the NFC worker.
struct DeviceManagerScreenV2::NfcExchange {
  std::unique_ptr<NfcTagChannel> channel;
  std::atomic<bool> stop{false};
  std::atomic<bool> sending{false};  // a write has begun: a cancel may leave either configuration
  std::atomic<bool> tagFound{false};
  bool readerSaid = false;  // UI thread: the reader used was named (once an exchange)
  std::unique_ptr<NfcUnitLink> link;
};

bool DeviceManagerScreenV2::usbLink() const { return entry_.type == OrvDeviceType::DSPUSB; }

bool DeviceManagerScreenV2::beginLinkOperation(const UnitModel& unit) {
  if (linkBusy_) {
    logWarning("a link operation is running: request ignored", kTag);
    return false;
  }
  if (!usbLink()) {
    std::unique_ptr<NfcTagChannel> channel =
        nfcBloc_.service().isAvailable() ? nfcBloc_.service().openChannel("") : nullptr;
    if (!channel) {
      if (arguments_.customValues.showNoNfcAlert) _showAlert(q(t().no_nfc_device));
      return false;
    }
    auto exchange = std::make_shared<NfcExchange>();
    exchange->channel = std::move(channel);
    Scheduler& scheduler = uiScheduler();
    QPointer<DeviceManagerScreenV2> screen(this);
    std::weak_ptr<NfcExchange> weak = exchange;
    exchange->link = std::make_unique<NfcUnitLink>(
        *exchange->channel, nfcTargetOf(*unit.description, unit.layout, FlavorDefaults.customerId), exchange->stop,
        [weak, &scheduler, screen, alive = alive_](LinkPhase phase, std::size_t, std::size_t) {
          const std::shared_ptr<NfcExchange> held = weak.lock();
          if (!held) return;
          if (phase == LinkPhase::writing) held->sending = true;
          if (held->tagFound.exchange(true)) return;
          // The request for the tag gives way to "hold still"; before it is
          // shown, the step's own timer shows "hold still" if it still runs.
          scheduler.post([screen, alive, weak] {
            if (*alive && screen && screen->nfcExchange_ && screen->nfcExchange_ == weak.lock() &&
                screen->progress_) {
              screen->showNfcHoldStill();
            }
          });
        });
    nfcExchange_ = std::move(exchange);
  }
  linkBusy_ = true;
  busy_->start();
  return true;
}

void DeviceManagerScreenV2::endLinkOperation() {
  linkBusy_ = false;
  nfcExchange_.reset();
  closeProgress();
  busy_->finish();
  updateLinkIndicator();
  Q_EMIT linkOperationFinished();
}

void DeviceManagerScreenV2::onWorker(std::function<OperationOutcome(UnitLink&)> step,
                                     std::function<void(OperationOutcome)> then) {
  Scheduler& scheduler = uiScheduler();
  QPointer<DeviceManagerScreenV2> screen(this);
  const auto deliver = [&scheduler, screen, alive = alive_, then](OperationOutcome outcome,
                                                                   std::function<bool()> current) {
    scheduler.post([outcome = std::move(outcome), then, screen, alive, current]() mutable {
      if (*alive && screen && current()) then(std::move(outcome));
    });
  };
  const auto run = [](const std::function<OperationOutcome(UnitLink&)>& work, UnitLink& link) {
    try {
      return work(link);
    } catch (const std::exception& error) {
      OperationOutcome failure;
      failure.result = OperationResult::unknown;
      failure.detail = error.what();
      return failure;
    }
  };
  bool posted = false;
  if (usbLink()) {
    const int productId = static_cast<int>(entry_.deviceId);
    posted = usbWorker().post([productId, choice = usbChoice_, step = std::move(step), deliver, run, &scheduler,
                               screen, alive = alive_]() mutable {
      UsbUnitLink link(productId, choice, [&scheduler, screen, alive](LinkPhase phase, std::size_t done, std::size_t total) {
        scheduler.post([screen, alive, phase, done, total] {
          if (*alive && screen) screen->busy_->transfer(phase, done, total);
        });
      });
      deliver(run(step, link), [] { return true; });
    });
  } else if (std::shared_ptr<NfcExchange> exchange = nfcExchange_) {
    // A tag already on the reader is found within milliseconds, and a quick
    // step is over before a dialog could be read: the dialog comes only when
    // the step still runs after a moment, asking for the tag or, once found,
    // to hold it still. The busy bar shows meanwhile.
    QTimer::singleShot(kTagRequestDelay, this, [this, weak = std::weak_ptr<NfcExchange>(exchange)] {
      const std::shared_ptr<NfcExchange> current = weak.lock();
      if (!current || current != nfcExchange_) return;
      if (current->tagFound) {
        showNfcHoldStill();
      } else {
        showNfcApproach(t().reading);
      }
    });
    posted = nfcWorker().post([exchange, step = std::move(step), deliver, run, screen]() mutable {
      OperationOutcome outcome = run(step, *exchange->link);
      std::vector<std::string> withTag = exchange->channel->readersWithTag();
      // A canceled exchange has already ended on screen: its late outcome is
      // dropped. With tags on several readers the screen says once which one
      // the exchange used (a WRITE's steps all use the same).
      deliver(std::move(outcome), [screen, exchange, withTag = std::move(withTag)] {
        if (!screen || screen->nfcExchange_ != exchange) return false;
        if (withTag.size() > 1 && !std::exchange(exchange->readerSaid, true)) screen->sayReaderUsed(withTag);
        return true;
      });
    });
  }
  if (!posted) {
    OperationOutcome closing;
    closing.result = OperationResult::unknown;
    closing.detail = "the application is closing";
    then(closing);
  }
}

void DeviceManagerScreenV2::sayReaderUsed(const std::vector<std::string>& readersWithTag) {
  showSnackBar(q(fill(t().several_readers,
                      {std::to_string(readersWithTag.size()), portsText(readersWithTag), readersWithTag.front()})));
}

void DeviceManagerScreenV2::stopNfcExchange() {
  if (nfcExchange_) nfcExchange_->stop = true;
}

void DeviceManagerScreenV2::cancelNfcExchange() {
  const std::shared_ptr<NfcExchange> exchange = nfcExchange_;
  if (!exchange) return;
  exchange->stop = true;
  OperationOutcome canceled;
  canceled.result = exchange->sending ? OperationResult::notConfirmed : OperationResult::cancelled;
  canceled.detail = "canceled by the user";
  failOperation(canceled);
}

std::optional<UnitModel> DeviceManagerScreenV2::unitModel() const {
  const auto found = layout();
  if (!model_ || !found || !channelPlans_) return std::nullopt;
  std::shared_ptr<const OrvDeviceDsp> description = DeviceManagerBloc::loadDescription(model_->deviceId);
  if (!description) return std::nullopt;
  return UnitModel{entry_.name, entry_.deviceId, std::move(description), *found, channelPlans_};
}

OperationDriver DeviceManagerScreenV2::operationDriver() {
  const auto asked = [](PasswordHandler then) {
    return [then = std::move(then)](std::optional<int> entered) {
      then(entered ? std::optional<std::int64_t>(*entered) : std::nullopt);
    };
  };
  return {[this](LinkStep step, OutcomeHandler then) { onWorker(std::move(step), std::move(then)); },
          [this, asked](PasswordHandler then) {
            closeProgress();
            askPassword(q(t().password_insert), asked(std::move(then)));
          },
          [this](NewPasswordHandler then) {
            closeProgress();
            askNewPassword(std::move(then));
          },
          [this](const WriteOperation& operation, std::function<void(bool)> then) {
            closeProgress();
            _showYesNoAlert(q(t().write), q(fill(t().write_changes, {entry_.name, operation.changesText()})),
                            q(t().yes), q(t().no), "edit", std::move(then));
          }};
}

void DeviceManagerScreenV2::failOperation(const OperationOutcome& outcome) {
  logError(std::string(usbLink() ? "[USB] " : "[NFC] ") + outcome.detail, kTag);
  closeProgress();
  const bool usersChoice = outcome.result == OperationResult::passwordNotGiven ||
                           outcome.result == OperationResult::declined ||
                           outcome.result == OperationResult::notChanged ||
                           outcome.result == OperationResult::entriesDiffer;
  if (usersChoice) {
    toast(q(outcomeText(outcome, entry_.name)), false);
  } else if (outcome.result == OperationResult::wrongDevice && outcome.foundDevice) {
    const std::shared_ptr<OrvDeviceDsp> found = DeviceManagerBloc::loadDescription(*outcome.foundDevice);
    offerFoundDevice(entry_.name, found ? found->name : t().unknown, *outcome.foundDevice);
  } else {
    _showAlert(q(outcomeText(outcome, entry_.name)));
  }
  endLinkOperation();
}

void DeviceManagerScreenV2::linkRead() {
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || !beginLinkOperation(*unit)) return;
  auto operation = std::make_shared<ReadOperation>(*unit);
  runRead(operation, operationDriver(), [this, operation](OperationOutcome opened) {
    if (!opened.ok()) return failOperation(opened);
    closeProgress();
    startEdits_ = true;
    deviceManagerBloc_.add(LoadDeviceUSB{operation->model().productId, operation->unitImage()});
    startEdits_ = false;
    if (std::holds_alternative<DeviceManagerStateLoaded>(deviceManagerBloc_.state())) {
      if (model_) onUnit_ = OnUnit{*model_, ReportOrigin::readFromUnit(localNow())};
      if (model_ && !visitFound_) visitFound_ = *model_;
      if (operation->unknownBytes().empty()) {
        toast(q(t().opresult), true);
      } else {
        _showAlert(q(fill(t().read_unknown_bytes, {problemsText(operation->unknownBytes())})));
      }
    }
    endLinkOperation();
  });
}

void DeviceManagerScreenV2::toastWritten(const UnitOperation& operation) {
  const std::optional<std::string>& notKept = operation.historyNotKept();
  if (!notKept) return toast(q(t().written_verified), true);
  // Written all the same; what it replaced is lost unless the history is mended.
  toast(q(t().written_verified + "\n" + fill(t().history_not_kept, {*notKept})), false);
}

void DeviceManagerScreenV2::linkWrite() {
  // What waits for this WRITE runs only once it is verified.
  std::function<void()> next = std::exchange(afterVerifiedWrite_, nullptr);
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || linkBusy_) return;
  auto operation = std::make_shared<WriteOperation>(*unit, *model_);
  operation->keepHistoryIn(std::make_shared<UnitHistory>(UnitHistory::defaultDataFolder()));
  const OperationOutcome prepared = operation->prepare();
  if (!prepared.ok()) {
    logError("[WRITE] " + prepared.detail, kTag);
    _showAlert(q(outcomeText(prepared, entry_.name)));
    return;
  }
  const auto go = [this, operation, unit, next] {
    if (!beginLinkOperation(*unit)) return;
    runWrite(operation, operationDriver(), [this, operation, next](OperationOutcome written) {
      if (!written.ok()) return failOperation(written);
      closeProgress();
      startEdits_ = true;
      deviceManagerBloc_.add(LoadDeviceUSB{operation->model().productId, operation->written()});
      startEdits_ = false;
      const bool shown = std::holds_alternative<DeviceManagerStateLoaded>(deviceManagerBloc_.state());
      if (shown && model_) onUnit_ = OnUnit{*model_, ReportOrigin::writtenAndVerified(localNow())};
      // A WRITE reads the unit first: with no READ before, that is what this visit found.
      if (!visitFound_) visitFound_ = decodeUnitImage(operation->model(), operation->unitImage());
      if (shown && model_ && visitFound_) visitLeft_ = *model_;
      toastWritten(*operation);
      endLinkOperation();
      if (next) next();
    });
  };
  model_->setChannelPlans(channelPlans_);
  if (const std::optional<std::string> overlap = model_->overlapWarning()) {
    _showYesNoAlert(q(t().write), q(*overlap + "\n" + t().write_anyway), q(t().yes), q(t().no), "warning",
                    [go](bool yes) {
                      if (yes) go();
                    });
    return;
  }
  go();
}

void DeviceManagerScreenV2::linkLock() {
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || !beginLinkOperation(*unit)) return;
  auto operation = std::make_shared<PasswordOperation>(*unit);
  operation->keepHistoryIn(std::make_shared<UnitHistory>(UnitHistory::defaultDataFolder()));
  runPassword(operation, operationDriver(), [this, operation](OperationOutcome written) {
    if (!written.ok()) return failOperation(written);
    // The shown model holds the new password, so nothing undoes it.
    const std::int64_t chosen = operation->model().layout.getUserPsw(operation->written());
    if (model_) model_->info.psw_usr = chosen;
    if (kept_) kept_->info.psw_usr = chosen;
    if (onUnit_) onUnit_->settings.info.psw_usr = chosen;
    closeProgress();
    toastWritten(*operation);
    endLinkOperation();
  });
}
