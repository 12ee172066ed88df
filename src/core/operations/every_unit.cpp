/*
 * Runs one read or write per port at the same time and returns when the last has ended, with the
 * results in the order of the ports. Each thread makes its own link and operation and fills only
 * its own result, so the results need no lock. The model, configuration, password and history are
 * shared by the threads, and `linkTo` is called from several of them at once, so it must bear
 * that.
 */
#include "operations/every_unit.h"

#include <exception>
#include <thread>

#include "operations/operation_sequence.h"

namespace {

// Runs `work` for each port on a thread of its own and waits for them all.
std::vector<UnitResult> onEveryUnit(const std::vector<std::string>& ports,
                                    const std::function<void(UnitResult&)>& work) {
  // Sized before any thread starts: each thread holds a reference to its element, which growing
  // the vector would break.
  std::vector<UnitResult> results(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    results[i].port = ports[i];
    threads.emplace_back([&work, &result = results[i]] {
      // An exception that left a thread's function would end the whole program, so it becomes this
      // unit's outcome.
      try {
        work(result);
      } catch (const std::exception& error) {
        result.outcome.result = OperationResult::unknown;
        result.outcome.detail = error.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

// Each step at once on this thread's link; the password given, or none.
OperationDriver driverOn(UnitLink& link, std::optional<std::int64_t> password) {
  // Each step and its handler finish before the call returns, on the calling thread.
  return {[&link](LinkStep step, OutcomeHandler then) { then(step(link)); },
          [password](PasswordHandler then) { then(password); },
          {},
          {}};
}

std::int64_t serialOf(const UnitOperation& operation) {
  return operation.unitImage().empty() ? 0 : operation.model().layout.getSerial(operation.unitImage());
}

}  // namespace

std::vector<UnitResult> writeEveryUnit(const UnitModel& model, const OrvDeviceDsp& configuration,
                                       const std::vector<std::string>& ports, const LinkMaker& linkTo,
                                       std::optional<std::int64_t> password,
                                       std::shared_ptr<const UnitHistory> history) {
  return onEveryUnit(ports, [&](UnitResult& result) {
    const std::unique_ptr<UnitLink> link = linkTo(result.port);
    auto operation = std::make_shared<WriteOperation>(model, configuration);
    operation->keepHistoryIn(history);
    result.outcome = operation->prepare();
    // A refused configuration ends here with the serial number still 0, as the unit has not been
    // read.
    if (!result.outcome.ok()) return;
    runWrite(operation, driverOn(*link, password), [&result](OperationOutcome outcome) { result.outcome = std::move(outcome); });
    result.serial = serialOf(*operation);
    result.historyNotKept = operation->historyNotKept();
  });
}

std::vector<UnitResult> readEveryUnit(const UnitModel& model, const std::vector<std::string>& ports,
                                      const LinkMaker& linkTo, std::optional<std::int64_t> password) {
  return onEveryUnit(ports, [&](UnitResult& result) {
    const std::unique_ptr<UnitLink> link = linkTo(result.port);
    auto operation = std::make_shared<ReadOperation>(model);
    runRead(operation, driverOn(*link, password), [&result](OperationOutcome outcome) { result.outcome = std::move(outcome); });
    result.serial = serialOf(*operation);
    // The serial number is reported even when the password was wrong, but the image is not.
    if (result.outcome.ok()) result.image = operation->unitImage();
  });
}
