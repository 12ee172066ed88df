/*
 * Runs reading, writing and password changes as chains of callbacks: each stage goes to the
 * driver, and the next one starts in the continuation it is given. All three begin with
 * readThenPassword, which reads the unit and obtains the password of a locked one. The
 * continuations own the operation through its shared pointer and hold copies of the driver and
 * `done`, so a chain survives the return of the function that started it. Each path ends in one
 * call of `done`, as long as the driver calls each continuation once.
 */
#include "operations/operation_sequence.h"

#include <utility>

namespace {

// Reads the unit, then gives `then` its password when it is locked (nothing
// otherwise); a failed read, or a password prompt closed, ends the operation.
void readThenPassword(const std::shared_ptr<UnitOperation>& operation, const OperationDriver& driver,
                      const OutcomeHandler& done, bool reading, PasswordHandler then) {
  driver.onLink([operation](UnitLink& link) { return operation->readUnit(link); },
                [operation, driver, done, reading, then = std::move(then)](OperationOutcome read) {
                  if (!read.ok()) {
                    // For a write or password change this marks that the failure came while the
                    // unit was still only being read.
                    read.beforeWriting = !reading;
                    return done(std::move(read));
                  }
                  if (!operation->locked()) return then(std::nullopt);
                  driver.askPassword([done, reading, then](std::optional<std::int64_t> password) {
                    if (password) return then(password);
                    OperationOutcome closed;
                    closed.result = OperationResult::passwordNotGiven;
                    closed.detail = "no password given for the locked unit";
                    closed.reading = reading;
                    done(std::move(closed));
                  });
                });
}

}  // namespace

void runRead(std::shared_ptr<ReadOperation> operation, const OperationDriver& driver, OutcomeHandler done) {
  // finish() gets no link here: a read needs no second exchange once the password is known.
  readThenPassword(operation, driver, done, true,
                   [operation, done](std::optional<std::int64_t> password) { done(operation->finish(password)); });
}

void runWrite(std::shared_ptr<WriteOperation> operation, const OperationDriver& driver, OutcomeHandler done) {
  readThenPassword(operation, driver, done, false, [operation, driver, done](std::optional<std::int64_t> password) {
    const auto write = [operation, driver, done, password] {
      driver.onLink([operation, password](UnitLink& link) { return operation->finish(link, password); }, done);
    };
    // A wrong password is said by the write itself, before any question.
    if (!driver.confirmWrite || !operation->accepts(password)) return write();
    // The handler owns the operation through `write`, so the reference stays valid while the
    // driver keeps the handler for a later answer.
    driver.confirmWrite(*operation, [done, write](bool confirmed) {
      if (confirmed) return write();
      OperationOutcome declined;
      declined.result = OperationResult::declined;
      declined.detail = "write: the changes were not confirmed";
      done(std::move(declined));
    });
  });
}

void runPassword(std::shared_ptr<PasswordOperation> operation, const OperationDriver& driver, OutcomeHandler done) {
  readThenPassword(operation, driver, done, false, [operation, driver, done](std::optional<std::int64_t> current) {
    // Checked before the new password is asked, so nobody types one twice only to be refused for
    // the old one.
    if (!operation->accepts(current)) {
      OperationOutcome refused;
      refused.result = OperationResult::wrongPassword;
      refused.detail = "password: current password refused";
      return done(std::move(refused));
    }
    driver.askNewPassword([operation, driver, done, current](NewPassword answer) {
      if (!answer.chosen) {
        OperationOutcome unchanged;
        unchanged.result = answer.entriesDiffer ? OperationResult::entriesDiffer : OperationResult::notChanged;
        unchanged.detail = answer.entriesDiffer ? "password: the two entries differ" : "password: no new password given";
        return done(std::move(unchanged));
      }
      // Holds a value from here on, as the empty case returned above; the link step can
      // dereference it.
      const std::optional<std::int64_t> chosen = answer.chosen;
      driver.onLink(
          [operation, current, chosen](UnitLink& link) { return operation->finish(link, current, *chosen); }, done);
    });
  });
}
