#pragma once
// The order of READ, WRITE and PSW, for the window and the CLI alike: the
// unit is read, its password asked when it is locked (PSW then asks the new
// one), then the operation finishes on the link. The caller says how a link
// step runs (on a worker in the window, at once in the CLI) and how a
// password is asked (a dialog, the terminal); each may answer later.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "operations/device_operations.h"

using OutcomeHandler = std::function<void(OperationOutcome)>;
using LinkStep = std::function<OperationOutcome(UnitLink&)>;
using PasswordHandler = std::function<void(std::optional<std::int64_t>)>;

// PSW's new password, typed twice: nothing chosen when a prompt was closed or
// the two entries differ.
struct NewPassword {
  std::optional<std::int64_t> chosen;
  bool entriesDiffer = false;
};
using NewPasswordHandler = std::function<void(NewPassword)>;

struct OperationDriver {
  // Runs `step` on the unit's link and hands its outcome to `then`.
  std::function<void(LinkStep step, OutcomeHandler then)> onLink;
  // The locked unit's password; nothing when none was given (the operation
  // ends, saying nothing was read or written).
  std::function<void(PasswordHandler then)> askPassword;
  // PSW's new password; none chosen leaves the unit as it is.
  std::function<void(NewPasswordHandler then)> askNewPassword;
  // WRITE, once the unit is read and opened: shown what will change, the
  // user goes on (true) or not. None set: the write goes on.
  std::function<void(const WriteOperation& operation, std::function<void(bool)> then)> confirmWrite;
};

// `done` hears the outcome once, whatever happened.
void runRead(std::shared_ptr<ReadOperation> operation, const OperationDriver& driver, OutcomeHandler done);
// The operation is prepared: its configuration was checked.
void runWrite(std::shared_ptr<WriteOperation> operation, const OperationDriver& driver, OutcomeHandler done);
void runPassword(std::shared_ptr<PasswordOperation> operation, const OperationDriver& driver, OutcomeHandler done);
