#include "operations/operation_sequence.h"

#include <utility>

namespace {

// Reads the unit, then gives `then` its password when it is locked (nothing
// otherwise); a failed read ends the operation.
void readThenPassword(const std::shared_ptr<UnitOperation>& operation, const OperationDriver& driver,
                      const OutcomeHandler& done, PasswordHandler then) {
  driver.onLink([operation](UnitLink& link) { return operation->readUnit(link); },
                [operation, driver, done, then = std::move(then)](OperationOutcome read) {
                  if (!read.ok()) return done(std::move(read));
                  if (!operation->locked()) return then(std::nullopt);
                  driver.askPassword(then);
                });
}

}  // namespace

void runRead(std::shared_ptr<ReadOperation> operation, const OperationDriver& driver, OutcomeHandler done) {
  readThenPassword(operation, driver, done,
                   [operation, done](std::optional<std::int64_t> password) { done(operation->finish(password)); });
}

void runWrite(std::shared_ptr<WriteOperation> operation, const OperationDriver& driver, OutcomeHandler done) {
  readThenPassword(operation, driver, done, [operation, driver, done](std::optional<std::int64_t> password) {
    driver.onLink([operation, password](UnitLink& link) { return operation->finish(link, password); }, done);
  });
}

void runPassword(std::shared_ptr<PasswordOperation> operation, const OperationDriver& driver, OutcomeHandler done) {
  readThenPassword(operation, driver, done, [operation, driver, done](std::optional<std::int64_t> current) {
    if (!operation->accepts(current)) {
      OperationOutcome refused;
      refused.result = OperationResult::wrongPassword;
      refused.detail = "password: current password refused";
      return done(std::move(refused));
    }
    driver.askNewPassword([operation, driver, done, current](std::optional<std::int64_t> chosen) {
      if (!chosen) {
        OperationOutcome unchanged;
        unchanged.result = OperationResult::notChanged;
        unchanged.detail = "password: no new password given";
        return done(std::move(unchanged));
      }
      driver.onLink(
          [operation, current, chosen](UnitLink& link) { return operation->finish(link, current, *chosen); }, done);
    });
  });
}
