#pragma once
// Reading, writing and setting the password of a unit over its link: one
// object per action with a typed outcome, run alike by the device manager
// screen and by orvusb-cli. Every rule about what may reach a unit lives here:
// the configuration is checked before anything is sent, the unit keeps its
// identity, a locked unit needs its password, and every write is read back.
//
// Each operation runs in steps so that a screen can ask for a password
// between them: readUnit() (link), then, when locked(), the caller asks for
// the password, then finish() (link). Link steps block for up to seconds:
// a screen runs them off its UI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/unit_history.h"
#include "models/configuration_check.h"
#include "operations/unit_link.h"
#include "operations/device_passwords.h"
#include "utils/cfg_versions.h"

class Channel_Plans;
class OrvDeviceDsp;
class LinkError;

enum class OperationResult {
  done,
  notAttached,
  noPermission,
  stoppedAnswering,
  shortPacket,
  notConfirmed,   // the write began but was not acknowledged to its end
  notVerified,    // acknowledged, but the unit does not hold what was sent
  wrongPassword,
  refused,        // the configuration breaks the model's rules: nothing was sent
  notChanged,     // the user gave no new password: nothing was sent
  entriesDiffer,  // the new password's two entries differ: nothing was sent
  passwordNotGiven,  // the locked unit's password prompt was closed: nothing was sent
  declined,       // the user did not confirm the changes: nothing was sent
  // NFC
  noTag,          // no tag on the reader in time: nothing was sent
  tagLost,        // the tag stopped answering before anything was sent
  cancelled,      // canceled before anything was sent
  wrongDevice,    // another device answered: nothing was sent
  badAnswer,      // the unit's frame could not be used: nothing was sent
  notAnsweredYet, // the tag still holds an earlier request the device has not taken: nothing was sent
  unknown,
};

struct OperationOutcome {
  OperationResult result = OperationResult::done;
  std::string detail;                   // the link's or the codec's own words, for the log
  std::vector<ConfigProblem> problems;  // refused: what is wrong
  std::vector<std::string> differing;   // notVerified: the settings that differ
  std::optional<int> foundDevice;       // wrongDevice: the device that answered instead
  bool reading = false;                 // a READ's: its failures say what was not read
  bool beforeWriting = false;           // a write's, while it read the unit first: nothing was written
  bool ok() const { return result == OperationResult::done; }
};

// The outcome of a link failure.
OperationOutcome outcomeOf(const LinkError& error);

// What happened and what to do next, in the current language. `readAction`
// names how the user reads the unit again, `againAction` how the same
// operation is run again: the READ button and "try again" unless given (the
// CLI names its own commands).
std::string outcomeText(const OperationOutcome& outcome, const std::string& unitName);
std::string outcomeText(const OperationOutcome& outcome, const std::string& unitName, const std::string& readAction,
                        const std::string& againAction);

// Everything fixed about the model an operation works for.
struct UnitModel {
  std::string name;
  std::int64_t productId = 0;
  std::shared_ptr<const OrvDeviceDsp> description;
  cfg_version layout;
  std::shared_ptr<const Channel_Plans> plans;
};

// A unit's image as the model's configuration, in the plan the image names;
// nothing when it cannot be decoded.
std::optional<OrvDeviceDsp> decodeUnitImage(const UnitModel& model, std::span<const std::uint8_t> image);

// The step every operation starts with: the unit's image and its lock.
class UnitOperation {
 public:
  explicit UnitOperation(UnitModel model);
  virtual ~UnitOperation() = default;

  OperationOutcome readUnit(UnitLink& link);
  const std::vector<std::uint8_t>& unitImage() const { return unitImage_; }
  bool locked() const { return passwords_.locked(); }
  // Bytes of the unit's image that mean nothing to the model: shown as the
  // description's values, replaced by a WRITE.
  const std::vector<ConfigProblem>& unknownBytes() const { return unknownBytes_; }
  // An unlocked unit accepts anything; a locked one its user or global password.
  bool accepts(std::optional<std::int64_t> password) const { return passwords_.accepts(password); }
  const UnitModel& model() const { return model_; }
  // Where a write keeps the unit's image before it ("as found") and after it
  // is verified ("as left"); none keeps nothing. Keeping that fails never
  // stops the write: historyNotKept() says why, for the user.
  void keepHistoryIn(std::shared_ptr<const UnitHistory> history) { history_ = std::move(history); }
  const std::optional<std::string>& historyNotKept() const { return historyNotKept_; }

 protected:
  // Sends `image` (as a new user password when given) and reads the unit
  // back; `written_` holds what it now holds.
  OperationOutcome writeVerified(UnitLink& link, std::vector<std::uint8_t> image,
                                 std::optional<int> newPassword = std::nullopt);
  void keepInHistory(std::span<const std::uint8_t> image, HistoryKind kind);

  UnitModel model_;
  std::vector<std::uint8_t> unitImage_;
  DevicePasswords passwords_;
  std::vector<ConfigProblem> unknownBytes_;
  std::vector<std::uint8_t> written_;
  std::shared_ptr<const UnitHistory> history_;
  std::vector<std::filesystem::path> keptFiles_;  // this write's, spared by the pruning
  std::optional<std::string> historyNotKept_;
};

class ReadOperation : public UnitOperation {
 public:
  using UnitOperation::UnitOperation;
  // The unit's image is the result once the password (when locked) is right.
  OperationOutcome finish(std::optional<std::int64_t> password) const;
};

class WriteOperation : public UnitOperation {
 public:
  WriteOperation(UnitModel model, const OrvDeviceDsp& configuration);
  // Checks and encodes the configuration; refused before the link is touched.
  OperationOutcome prepare();
  // The password, the unit's identity kept, the write, the read-back.
  OperationOutcome finish(UnitLink& link, std::optional<std::int64_t> password);
  // The image the unit holds after a verified write.
  const std::vector<std::uint8_t>& written() const { return written_; }
  // What it will change on the unit read, in the settings list's words
  // ("2 changes: …"); empty when what the unit holds cannot be decoded.
  std::string changesText() const;

 private:
  std::shared_ptr<const OrvDeviceDsp> configuration_;
  std::vector<std::uint8_t> encoded_;
};

class PasswordOperation : public UnitOperation {
 public:
  using UnitOperation::UnitOperation;
  // A new user password is a number from 0 (no lock) to 999.
  static bool validNewPassword(std::int64_t password) { return password >= 0 && password <= 999; }
  OperationOutcome finish(UnitLink& link, std::optional<std::int64_t> current, std::int64_t newPassword);
  const std::vector<std::uint8_t>& written() const { return written_; }
};
