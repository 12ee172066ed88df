#pragma once
// Every attached unit of a model at once, for a bench of units programmed
// together: one thread per unit, each with its own link and its own
// operation (read, password, write with the unit's identity kept, read-back,
// history), so one unit's failure never stops the others.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "operations/device_operations.h"

struct UnitResult {
  std::string port;
  std::int64_t serial = 0;  // as the unit gave it; 0 when it could not be read
  OperationOutcome outcome;
  std::optional<std::string> historyNotKept;
  std::vector<std::uint8_t> image;  // a read's image, once the password opened it
};

// The link to the unit at `port`.
using LinkMaker = std::function<std::unique_ptr<UnitLink>(const std::string& port)>;

// `password` opens the units that are locked; none leaves them unwritten.
std::vector<UnitResult> writeEveryUnit(const UnitModel& model, const OrvDeviceDsp& configuration,
                                       const std::vector<std::string>& ports, const LinkMaker& linkTo,
                                       std::optional<std::int64_t> password,
                                       std::shared_ptr<const UnitHistory> history);
std::vector<UnitResult> readEveryUnit(const UnitModel& model, const std::vector<std::string>& ports,
                                      const LinkMaker& linkTo, std::optional<std::int64_t> password);
