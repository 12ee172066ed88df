// The device manager over USB: READ, WRITE and the password, each run on the
// USB worker against the unit's link, one at a time, the outcome back on the
// UI thread.

#include <QPointer>
#include <exception>

#include "i18n/strings.h"
#include "operations/device_operations.h"
#include "operations/unit_link.h"
#include "platform/app_services.h"
#include "platform/usb_worker.h"
#include "qt_text.h"
#include "screen/device_manager/device_manager_screen.h"
#include "utils/debug_console.h"
#include "widgets/link_progress_bar.h"

namespace {

constexpr const char* kTag = "device_manager";

}  // namespace

// Refuses when an operation is already running, without touching its busy bar. Each true must be
// answered by exactly one endLinkOperation(), on success, failure or cancel alike; otherwise
// linkBusy_ stays set and later operations are refused.
bool DeviceManagerScreenV2::beginLinkOperation() {
  if (linkBusy_) {
    logWarning("a link operation is running: request ignored", kTag);
    return false;
  }
  linkBusy_ = true;
  busy_->start();
  return true;
}

// The flag is cleared before the signal goes out, so a slot connected to linkOperationFinished may
// start the next operation at once.
void DeviceManagerScreenV2::endLinkOperation() {
  linkBusy_ = false;
  busy_->finish();
  updateLinkIndicator();
  Q_EMIT linkOperationFinished();
}

// Two thread hops: the step runs on the worker with a link made for it alone, then its outcome is
// posted back to the UI thread. The step must not touch widgets or the screen's members; `then`
// may.
void DeviceManagerScreenV2::onWorker(std::function<OperationOutcome(UnitLink&)> step,
                                     std::function<void(OperationOutcome)> then) {
  const int productId = static_cast<int>(entry_.deviceId);
  Scheduler& scheduler = uiScheduler();
  QPointer<DeviceManagerScreenV2> screen(this);
  // `then` is copied into the job, not moved, because the refusal path below still needs it. The
  // alive flag is shared, so the callbacks can test it after the screen is gone.
  const bool posted = usbWorker().post([productId, step = std::move(step), then, &scheduler, screen,
                                        alive = alive_]() mutable {
    // Progress is reported from inside the step, on the worker, so each report is posted to the UI
    // thread before it reaches the busy bar.
    UsbUnitLink link(productId, [&scheduler, screen, alive](LinkPhase phase, std::size_t done, std::size_t total) {
      scheduler.post([screen, alive, phase, done, total] {
        if (*alive && screen) screen->busy_->transfer(phase, done, total);
      });
    });
    OperationOutcome outcome;
    // An exception becomes an ordinary failed outcome, so `then` still runs and can end the
    // operation.
    try {
      outcome = step(link);
    } catch (const std::exception& error) {
      outcome.result = OperationResult::unknown;
      outcome.detail = error.what();
    }
    scheduler.post([outcome = std::move(outcome), then = std::move(then), screen, alive]() mutable {
      if (*alive && screen) then(std::move(outcome));
    });
  });
  // With the job refused, `then` runs right here, inside the caller's own call, instead of later
  // from the scheduler.
  if (!posted) {
    OperationOutcome closing;
    closing.result = OperationResult::unknown;
    closing.detail = "the application is closing";
    then(closing);
  }
}

// Gives nothing unless the model, its layout, the channel plans and the device description are all
// there; the operations then return without a message.
std::optional<UnitModel> DeviceManagerScreenV2::unitModel() const {
  const auto found = layout();
  if (!model_ || !found || !channelPlans_) return std::nullopt;
  std::shared_ptr<const OrvDeviceDsp> description = DeviceManagerBloc::loadDescription(model_->deviceId);
  if (!description) return std::nullopt;
  return UnitModel{entry_.name, model_->deviceId, std::move(description), *found, channelPlans_};
}

// An empty value reaches `then` in two cases: the unit is not locked, or the user closed the
// dialog. The operation's own check has to tell them apart. For an unlocked unit `then` runs
// before this returns.
void DeviceManagerScreenV2::withUnitPassword(const UnitOperation& operation,
                                             std::function<void(std::optional<std::int64_t>)> then) {
  if (!operation.locked()) {
    then(std::nullopt);
    return;
  }
  askPassword(q(t().password_insert), [then = std::move(then)](std::optional<int> entered) {
    then(entered ? std::optional<std::int64_t>(*entered) : std::nullopt);
  });
}

// Also ends the link operation, so callers return straight after it and must not call
// endLinkOperation() themselves. Use it only once beginLinkOperation() has succeeded.
void DeviceManagerScreenV2::failOperation(const OperationOutcome& outcome) {
  logError("[USB] " + outcome.detail, kTag);
  _showAlert(q(outcomeText(outcome, entry_.name)));
  endLinkOperation();
}

// The first half shared by READ, WRITE and the password change. `then` runs only after a
// successful read, with the link still marked busy while the password is asked. The shared pointer
// keeps the operation alive across the thread hops.
void DeviceManagerScreenV2::readUnitThen(const std::shared_ptr<UnitOperation>& operation,
                                         std::function<void(std::optional<std::int64_t>)> then) {
  onWorker([operation](UnitLink& link) { return operation->readUnit(link); },
           [this, operation, then = std::move(then)](OperationOutcome read) {
             if (!read.ok()) return failOperation(read);
             withUnitPassword(*operation, then);
           });
}

void DeviceManagerScreenV2::usbRead() {
  const std::optional<UnitModel> unit = unitModel();
  // The unit is checked first, so a missing model never leaves the link marked busy.
  if (!unit || !beginLinkOperation()) return;
  auto operation = std::make_shared<ReadOperation>(*unit);
  readUnitThen(operation, [this, operation](std::optional<std::int64_t> password) {
    const OperationOutcome opened = operation->finish(password);
    if (!opened.ok()) return failOperation(opened);
    deviceManagerBloc_.add(LoadDeviceUSB{operation->model().productId, operation->unitImage()});
    // The state is read straight after add(), so the message depends on the event having been
    // handled by then. If no model was loaded, nothing is announced here, but the operation still
    // ends.
    if (std::holds_alternative<DeviceManagerStateLoaded>(deviceManagerBloc_.state())) {
      if (operation->unknownBytes().empty()) {
        toast(q(t().opresult), true);
      } else {
        _showAlert(q(fill(t().read_unknown_bytes, {problemsText(operation->unknownBytes())})));
      }
    }
    endLinkOperation();
  });
}

void DeviceManagerScreenV2::usbWrite() {
  const std::optional<UnitModel> unit = unitModel();
  // Only tests the flag: the link is claimed later, in `go`, so a write that is refused or
  // declined never starts the busy bar.
  if (!unit || linkBusy_) return;
  auto operation = std::make_shared<WriteOperation>(*unit, *model_);
  const OperationOutcome prepared = operation->prepare();
  // No operation has begun yet, so the alert is shown directly; failOperation() would end one that
  // never started.
  if (!prepared.ok()) {
    logError("[WRITE] " + prepared.detail, kTag);
    _showAlert(q(outcomeText(prepared, entry_.name)));
    return;
  }
  const auto go = [this, operation] {
    // Claimed only now because another operation may have started while the overlap question was
    // open.
    if (!beginLinkOperation()) return;
    readUnitThen(operation, [this, operation](std::optional<std::int64_t> password) {
      onWorker([operation, password](UnitLink& link) { return operation->finish(link, password); },
               [this, operation](OperationOutcome written) {
                 if (!written.ok()) return failOperation(written);
                 // What the operation wrote is loaded back as if read from the unit, so the screen
                 // follows the same path as after a READ.
                 deviceManagerBloc_.add(LoadDeviceUSB{operation->model().productId, operation->written()});
                 toast(q(t().written_verified), true);
                 endLinkOperation();
               });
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

void DeviceManagerScreenV2::usbLock() {
  const std::optional<UnitModel> unit = unitModel();
  if (!unit || !beginLinkOperation()) return;
  auto operation = std::make_shared<PasswordOperation>(*unit);
  readUnitThen(operation, [this, operation](std::optional<std::int64_t> current) {
    // The current password is judged before a new one is asked for, so a wrong or missing one
    // stops here with nothing written.
    if (!operation->accepts(current)) {
      OperationOutcome refused;
      refused.result = OperationResult::wrongPassword;
      refused.detail = "[PSW] current password refused";
      return failOperation(refused);
    }
    askNewPassword([this, operation, current](std::optional<int> chosen) {
      if (!chosen) {
        toast(q(t().password_unchanged), false);
        endLinkOperation();
        return;
      }
      onWorker([operation, current, chosen](UnitLink& link) {
                 return operation->finish(link, current, *chosen);
               },
               [this, chosen](OperationOutcome written) {
                 if (!written.ok()) return failOperation(written);
                 // The shown model holds the new password, so nothing undoes it.
                 if (model_) model_->info.psw_usr = *chosen;
                 if (kept_) kept_->info.psw_usr = *chosen;
                 toast(q(t().written_verified), true);
                 endLinkOperation();
               });
    });
  });
}
