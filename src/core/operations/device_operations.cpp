/*
 * Carries out reading, configuring and changing the password of a unit in stages that share the
 * unit's image. readUnit() fills that image, and an empty one means that no usable read took
 * place, so finish() refuses. A configuration also has to pass prepare() before its finish(). Both
 * writing operations build a full image and hand it to writeVerified(), which sends it, reads it
 * back and compares. Link errors become an OperationOutcome, which outcomeText() turns into words
 * for the user.
 */
#include "operations/device_operations.h"

#include <exception>

#include "history/unit_history.h"
#include "i18n/strings.h"
#include "models/configuration_diff.h"
#include "models/orv_device_dsp.h"
#include "operations/image_fields.h"
#include "models/unit_identity.h"
#include "models/image_decoding.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/local_time.h"
#include "utils/link_error.h"

namespace {

constexpr std::string_view kTag = "device_operations";

// Logs the detail on the spot, so callers just return the outcome. The detail is for the log:
// outcomeText() words the result without it.
OperationOutcome failed(OperationResult result, std::string detail) {
  OperationOutcome outcome;
  outcome.result = result;
  outcome.detail = std::move(detail);
  logError(outcome.detail, kTag);
  return outcome;
}

// Five names with `most` 3 give the first three and a remainder of 2; a list of exactly `most`
// names gets no remainder.
std::string joined(const std::vector<std::string>& names, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < most; ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > most) text = fill(t().and_more, {text, std::to_string(names.size() - most)});
  return text;
}

}  // namespace

// Maps by kind and keeps the error's own text as the detail. There is no default branch, so a
// compiler that checks switches can point out a kind added later; `other` leaves the switch and
// ends as unknown.
OperationOutcome outcomeOf(const LinkError& error) {
  switch (error.kind()) {
    case LinkFailure::notAttached:
      return failed(OperationResult::notAttached, error.what());
    case LinkFailure::noPermission:
      return failed(OperationResult::noPermission, error.what());
    case LinkFailure::stoppedAnswering:
      return failed(OperationResult::stoppedAnswering, error.what());
    case LinkFailure::shortPacket:
      return failed(OperationResult::shortPacket, error.what());
    case LinkFailure::notConfirmed:
      return failed(OperationResult::notConfirmed, error.what());
    case LinkFailure::noTag:
      return failed(OperationResult::noTag, error.what());
    case LinkFailure::tagLost:
      return failed(OperationResult::tagLost, error.what());
    case LinkFailure::cancelled:
      return failed(OperationResult::cancelled, error.what());
    case LinkFailure::wrongDevice: {
      OperationOutcome outcome = failed(OperationResult::wrongDevice, error.what());
      outcome.foundDevice = error.foundDevice();
      return outcome;
    }
    case LinkFailure::badAnswer:
      return failed(OperationResult::badAnswer, error.what());
    case LinkFailure::notAnsweredYet:
      return failed(OperationResult::notAnsweredYet, error.what());
    case LinkFailure::other:
      break;
  }
  return failed(OperationResult::unknown, error.what());
}

std::string outcomeText(const OperationOutcome& outcome, const std::string& unitName) {
  return outcomeText(outcome, unitName, t().read, t().try_again);
}

std::string outcomeText(const OperationOutcome& outcome, const std::string& unitName, const std::string& readAction,
                        const std::string& againAction) {
  // Decided ahead of the switch, which would word these two results with the read action. Before
  // writing, the text offers `againAction` instead.
  const bool linkFailed =
      outcome.result == OperationResult::stoppedAnswering || outcome.result == OperationResult::shortPacket;
  if (linkFailed && outcome.beforeWriting) return fill(t().fail_before_write, {unitName, againAction});
  switch (outcome.result) {
    case OperationResult::done:
      return t().opresult;
    case OperationResult::notAttached:
      return fill(t().fail_not_attached, {unitName});
    case OperationResult::noPermission:
      return fill(t().fail_no_permission, {unitName});
    case OperationResult::stoppedAnswering:
      return fill(t().fail_stopped_answering, {unitName, readAction});
    case OperationResult::shortPacket:
      return fill(t().fail_short_packet, {unitName, readAction});
    case OperationResult::notConfirmed:
      return fill(t().fail_not_confirmed, {unitName, readAction});
    case OperationResult::notVerified:
      // An empty list is worded as a failed read-back, for which writeVerified() gives no names.
      // Otherwise at most three names are shown; the log has them all.
      return fill(t().fail_not_verified,
                  {unitName,
                   outcome.differing.empty() ? t().verify_read_failed
                                             : fill(t().verify_differs, {joined(outcome.differing, 3)}),
                   readAction});
    case OperationResult::wrongPassword:
      // `reading` tells a refused read from a refused write, as the same result serves both;
      // ReadOperation::finish() sets it.
      return outcome.reading ? t().fail_wrong_password_read : t().fail_wrong_password;
    case OperationResult::passwordNotGiven:
      return outcome.reading ? t().nothing_read : t().nothing_written;
    case OperationResult::declined:
      return t().nothing_written;
    case OperationResult::refused:
      return fill(t().fail_config_refused, {problemsText(outcome.problems)});
    case OperationResult::notChanged:
      return t().password_unchanged;
    case OperationResult::entriesDiffer:
      return t().password_entries_differ;
    case OperationResult::noTag:
      return fill(t().fail_no_tag, {unitName});
    case OperationResult::tagLost:
      return fill(t().fail_tag_lost, {unitName});
    case OperationResult::cancelled:
      return fill(t().fail_cancelled, {unitName});
    case OperationResult::wrongDevice:
      return fill(t().fail_wrong_device,
                  {unitName, outcome.foundDevice ? std::to_string(*outcome.foundDevice) : std::string("?")});
    case OperationResult::badAnswer:
      return fill(t().fail_bad_answer, {unitName});
    case OperationResult::notAnsweredYet:
      return fill(t().fail_not_answered_yet, {unitName, readAction});
    case OperationResult::unknown:
      break;
  }
  return t().errorunknown;
}

// Gives nothing when the model lacks a description or plans, or when decoding throws. The
// operations here use the result for their texts only, so an image that can't be decoded does not
// stop a write.
std::optional<OrvDeviceDsp> decodeUnitImage(const UnitModel& model, std::span<const std::uint8_t> image) {
  if (!model.description || !model.plans) return std::nullopt;
  try {
    return decodeImage(*model.description, model.layout, *model.plans, image);
  } catch (const std::exception& error) {
    logWarning(std::string("unit image not decoded: ") + error.what(), kTag);
    return std::nullopt;
  }
}

// ---- UnitOperation -----------------------------------------------------------

UnitOperation::UnitOperation(UnitModel model) : model_(std::move(model)) {}

// On success the image and its passwords are both in place. Each failure leaves the image empty,
// so an older one from an earlier read can't pass for the unit's present state in finish().
OperationOutcome UnitOperation::readUnit(UnitLink& link) {
  try {
    unitImage_ = link.readImage();
  } catch (const LinkError& error) {
    unitImage_.clear();
    return outcomeOf(error);
  }
  // `end` is the index of the last byte: an end of 255 needs 256 bytes. A longer image is accepted
  // and kept at its full length.
  const auto expected = static_cast<std::size_t>(model_.layout.end) + 1;
  if (unitImage_.size() < expected) {
    const std::string detail = "the unit gave " + std::to_string(unitImage_.size()) + " bytes, the layout needs " +
                               std::to_string(expected);
    unitImage_.clear();
    return failed(OperationResult::shortPacket, detail);
  }
  try {
    // An image whose passwords can't be read is dropped too, since finish() has to judge a
    // password before going on.
    passwords_ = DevicePasswords::fromImage(model_.layout, unitImage_);
  } catch (const std::exception& error) {
    unitImage_.clear();
    return failed(OperationResult::unknown, std::string("passwords not readable: ") + error.what());
  }
  // Needs a model with a description. Unknown bytes are kept and logged as a warning; the read
  // still succeeds.
  unknownBytes_ = checkImageBytes(unitImage_, *model_.description, model_.layout);
  if (!unknownBytes_.empty()) logWarning("unknown bytes: " + problemsText(unknownBytes_, unknownBytes_.size()), kTag);
  return {};
}

// History is optional, and a failure it reports never changes the operation's outcome: it is
// logged, and the first one is held in historyNotKept_. Paths kept so far are passed along with
// the next image.
void UnitOperation::keepInHistory(std::span<const std::uint8_t> image, HistoryKind kind) {
  if (!history_) return;
  KeptImage kept = history_->keep(model_.layout, model_.productId, image, kind, localNow(), keptFiles_);
  if (kept.kept()) {
    keptFiles_.push_back(std::move(kept.path));
    return;
  }
  logWarning("unit history not kept: " + kept.failure, kTag);
  if (!historyNotKept_) historyNotKept_ = std::move(kept.failure);
}

// `image` must be the complete image to send, with a new password already in it; `newPassword`
// only chooses the link's password write over the plain one. Success means that the read-back
// matched.
OperationOutcome UnitOperation::writeVerified(UnitLink& link, std::vector<std::uint8_t> image,
                                             std::optional<int> newPassword) {
  // Emptied first, so written_ holds bytes only after a verified write.
  written_.clear();
  // The image found goes into the history before anything is sent, because the unit may no longer
  // hold it afterwards.
  keepInHistory(unitImage_, HistoryKind::found);
  try {
    if (newPassword) {
      link.writeUserPassword(image, *newPassword);
    } else {
      link.writeImage(image);
    }
  } catch (const LinkError& error) {
    return outcomeOf(error);
  }
  std::vector<std::uint8_t> readBack;
  try {
    readBack = link.readImage();
  } catch (const LinkError& error) {
    // The write itself raised no error, so a failed read-back is reported as not verified rather
    // than as a link failure: the unit may well hold the new bytes.
    return failed(OperationResult::notVerified, std::string("read-back failed: ") + error.what());
  }
  // The comparison covers the length that was sent: of 300 bytes read back for an image of 256,
  // the last 44 don't count.
  readBack.resize(image.size(), 0);
  if (readBack != image) {
    OperationOutcome outcome = failed(OperationResult::notVerified, "the unit holds other bytes than those written");
    // The settings in words, sent → held; then what no setting holds (identity, unnamed bytes).
    const std::optional<OrvDeviceDsp> sent = decodeUnitImage(model_, image);
    const std::optional<OrvDeviceDsp> held = decodeUnitImage(model_, readBack);
    // Settings can be compared only if both images decode. Otherwise the byte-based comparisons
    // below still get their turn to name what differs.
    if (sent && held) {
      for (const SettingChange& change : compareConfigurations(*sent, *held, *model_.plans)) {
        outcome.differing.push_back(changeText(change));
      }
    }
    for (std::string& name : differingIdentity(model_.layout, *model_.description, image, readBack)) {
      outcome.differing.push_back(std::move(name));
    }
    // Bytes that differ where the settings read the same: named by their setting.
    if (outcome.differing.empty()) outcome.differing = differingSettings(model_.layout, *model_.description, image, readBack);
    logError("differing: " + joined(outcome.differing, outcome.differing.size()), kTag);
    return outcome;
  }
  // `image` is moved from here on, so the history is given written_.
  written_ = std::move(image);
  logSuccess("written and verified", kTag);
  keepInHistory(written_, HistoryKind::left);
  return {};
}

// ---- ReadOperation ------------------------------------------------------------

OperationOutcome ReadOperation::finish(std::optional<std::int64_t> password) const {
  // The unit has been read by now; this only decides whether the result may be used. It changes no
  // member, so another password can be tried without reading again.
  if (unitImage_.empty()) return failed(OperationResult::unknown, "read: nothing was read from the unit");
  if (!accepts(password)) {
    OperationOutcome refused = failed(OperationResult::wrongPassword, "read: password refused");
    refused.reading = true;
    return refused;
  }
  return {};
}

// ---- WriteOperation -------------------------------------------------------------

WriteOperation::WriteOperation(UnitModel model, const OrvDeviceDsp& configuration)
    : UnitOperation(std::move(model)), configuration_(std::make_shared<OrvDeviceDsp>(configuration)) {}

// Needs no link, so a bad configuration is refused before the unit is touched. encoded_ is emptied
// first and filled only on success, which keeps finish() from sending the result of an earlier
// call.
OperationOutcome WriteOperation::prepare() {
  encoded_.clear();
  OperationOutcome outcome;
  // The unit keeps its own identity: the configuration's never reaches it, so it is not judged.
  OrvDeviceDsp checked = *configuration_;
  // Cleared in the copy for checking only; the encoding below starts from the full configuration,
  // and finish() then puts the unit's identity into the image.
  checked.info.serial = checked.info.psw_usr = checked.info.psw_gbl = 0;
  checked.info.barcode.clear();
  outcome.problems = checkValues(checked, *model_.description, model_.layout, *model_.plans);
  if (!outcome.problems.empty()) {
    outcome.result = OperationResult::refused;
    outcome.detail = "configuration refused: " + problemsText(outcome.problems, outcome.problems.size());
    logError(outcome.detail, kTag);
    return outcome;
  }
  try {
    // Encodes from a copy, so the configuration stays as given for changesText() and for another
    // prepare().
    OrvDeviceDsp copy = *configuration_;
    encoded_ = copy.fromDeviceToBuffer(model_.layout, model_.plans->getPlan(copy.extras.plans.value));
  } catch (const std::exception& error) {
    return failed(OperationResult::unknown, std::string("configuration not encoded: ") + error.what());
  }
  // The image must fill the layout exactly, as it is sent whole: an end of 255 accepts 256 bytes
  // and nothing else.
  if (encoded_.size() != static_cast<std::size_t>(model_.layout.end) + 1) {
    encoded_.clear();
    return failed(OperationResult::unknown, "configuration not encoded for layout " + model_.layout.name);
  }
  return {};
}

// Compares from the unit's settings towards the new ones, so readUnit() must come first. An empty
// text can mean that the unit's image did not decode, so it is no proof that nothing changes.
std::string WriteOperation::changesText() const {
  const std::optional<OrvDeviceDsp> onUnit = decodeUnitImage(model_, unitImage_);
  if (!onUnit) return {};
  return changesSummary(compareConfigurations(*onUnit, *configuration_, *model_.plans), 6);
}

OperationOutcome WriteOperation::finish(UnitLink& link, std::optional<std::int64_t> password) {
  if (encoded_.empty()) return failed(OperationResult::unknown, "write: nothing prepared");
  if (unitImage_.empty()) return failed(OperationResult::unknown, "write: the unit was not read first");
  if (!accepts(password)) return failed(OperationResult::wrongPassword, "write: password refused");
  // A copy, so encoded_ stays ready for another attempt, for instance after a refused password or
  // a broken link.
  std::vector<std::uint8_t> image = encoded_;
  // Has to come before writeVerified(), which compares the read-back with this very image: the
  // unit's identity must be in it by then.
  keepUnitIdentity(model_.layout, unitImage_, image);
  logInfo("write keeps the unit's identity: " + identityLogText(model_.layout, unitImage_), kTag);
  return writeVerified(link, std::move(image));
}

// ---- PasswordOperation -------------------------------------------------------------

OperationOutcome PasswordOperation::finish(UnitLink& link, std::optional<std::int64_t> current,
                                           std::int64_t newPassword) {
  if (unitImage_.empty()) return failed(OperationResult::unknown, "password: the unit was not read first");
  if (!accepts(current)) return failed(OperationResult::wrongPassword, "password: current password refused");
  // Both bytes of the password need a position in the layout, so this check guards the two indexes
  // below.
  if (!validNewPassword(newPassword) || model_.layout.pswUser.size() < 2) {
    return failed(OperationResult::unknown, "password: no place or no valid value for the new password");
  }
  // Starts from the image just read, so only the two password bytes differ from what the unit
  // holds.
  std::vector<std::uint8_t> image = unitImage_;
  // Low byte first: 1234 (0x04D2) puts 0xD2 at the first position and 0x04 at the second. at()
  // throws if a position lies outside the image.
  image.at(static_cast<std::size_t>(model_.layout.pswUser[0])) = static_cast<std::uint8_t>(newPassword & 0xFF);
  image.at(static_cast<std::size_t>(model_.layout.pswUser[1])) = static_cast<std::uint8_t>((newPassword >> 8) & 0xFF);
  logInfo("new user password for the unit: ***", kTag);
  // Passing the password as well selects writeUserPassword() on the link; read-back and history
  // work as for a configuration.
  return writeVerified(link, std::move(image), static_cast<int>(newPassword));
}
