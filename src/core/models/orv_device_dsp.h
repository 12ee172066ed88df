#pragma once
// The configuration model of one DSP device. A description file gives its
// shape (which inputs, how many slots, ranges and choices) and starting values;
// the decoder then overwrites the values from the device's memory image.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/dsp_image.h"
#include "models/dsp_settings_row.h"
#include "models/dsp_sub_models/dsp_extras.h"
#include "models/dsp_sub_models/dsp_info.h"
#include "models/dsp_sub_models/dsp_input.h"
#include "models/dsp_sub_models/dsp_newlib.h"
#include "models/dsp_sub_models/dsp_output.h"
#include "models/dsp_sub_models/dsp_slot.h"
#include "models/orv_device.h"
#include "utils/json_field.h"

class Channel_Plans;
class Plan;
class cfg_version;

class OrvDeviceDsp : public OrvDevice {
 public:
  // In the order of the input blocks of the image.
  std::vector<Input> inputs;
  // One entry per band-width step; the position is Slot::bandIndex.
  std::vector<std::int64_t> slotAvailableBands;
  // In the order of the slot blocks of the image.
  std::vector<Slot> slots;
  std::vector<Output> outputs;
  Extras extras;
  Info info;
  std::string cfgversion;  // layout name: "versione2", "versione3" or "versione5"
  // NFC command frames (directly or through the bridge) rather than a plain tag write.
  bool nfconboard = false;
  std::string link2manual;
  bool jumpNfcAck = false;  // passed unchanged with every NFC request
  bool supportDAB = false;  // a slot may carry the DAB band
  std::optional<std::string> dsqCfgAddress;  // hexadecimal, used through the bridge
  // Read for DSPUSB devices only, which must have it.
  std::optional<bool> supportUBflags;
  // Subtracted from slot bandwidths by the "versione5" encoder.
  std::optional<std::int64_t> freqOffset;
  Newlib newLib;

  // The loaded channel plan list; not part of the JSON form, absent until attached.
  std::shared_ptr<const Channel_Plans> plans;

  // The catalogue entry's keys, then the configuration's.
  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple_cat(
        OrvDevice::jsonFields(),
        std::tuple{field("inputs", &OrvDeviceDsp::inputs), field("slotAvailableBands", &OrvDeviceDsp::slotAvailableBands),
                   field("slots", &OrvDeviceDsp::slots), field("outputs", &OrvDeviceDsp::outputs),
                   field("extras", &OrvDeviceDsp::extras), field("info", &OrvDeviceDsp::info),
                   field("cfgversion", &OrvDeviceDsp::cfgversion), field("nfconboard", &OrvDeviceDsp::nfconboard),
                   field("link2manual", &OrvDeviceDsp::link2manual), field("jumpNfcAck", &OrvDeviceDsp::jumpNfcAck),
                   field("supportDAB", &OrvDeviceDsp::supportDAB), field("dsqCfgAddress", &OrvDeviceDsp::dsqCfgAddress),
                   field("supportUBflags", &OrvDeviceDsp::supportUBflags),
                   field("freqOffset", &OrvDeviceDsp::freqOffset), field("newLib", &OrvDeviceDsp::newLib)});
  }
  // Strict reading of a whole description: any missing key, unknown key or wrong
  // JSON type throws DataError naming the file and key path; nothing half-read is returned.
  static OrvDeviceDsp fromJson(const JsonField& json);
  static OrvDeviceDsp fromJson(const nlohmann::json& json, const std::string& source = "JSON");
  nlohmann::ordered_json toJson() const override;

  void setChannelPlans(std::shared_ptr<const Channel_Plans> channelPlans) { plans = std::move(channelPlans); }

  // Position of the first input whose name contains `text`; 255 when none does.
  std::int64_t getInputIndexFromName(std::string_view text) const;

  // Codec (image ↔ model) and editor rules live in orv_device_dsp_*.cpp.
  // --- codec (orv_device_dsp_codec.cpp, by area in models/codec/) ---
  // Overwrites the values the image holds; throws DecodeError at the first
  // fault, leaving what was decoded before it.
  void fromBufferToDevice(std::span<const std::uint8_t> image, const cfg_version& layout, const Plan& plan);
  // The image of the model: end + 1 bytes, or {0} for a layout the codec does
  // not know. Throws DecodeError on a fault outside the guarded parts. Sets the
  // first input's type to VHFUHF in "versione5".
  DspImage fromDeviceToBuffer(const cfg_version& layout, const Plan& plan);
  // The passwords only; 100000 for an empty image or an unknown layout.
  // Throws DecodeError when the password bytes lie outside the image.
  static std::int64_t getPswUsrOnly(const cfg_version& layout, std::span<const std::uint8_t> image);
  static std::int64_t getPswGblOnly(const cfg_version& layout, std::span<const std::uint8_t> image);

  // --- editor rules (orv_device_dsp_rules.cpp) ---
  // The current plan: position extras.plans.value of the attached list, or
  // its first plan; nothing when no list is attached.
  std::optional<Plan> currentPlan() const;
  std::vector<DspSettingsRow> getSettings();
  void checkSlotsOverlap();
  // Two enabled filters that meet on the output: the same output channel, or
  // a DAB output over a VHF one. Numbers as the user sees them (id + 1).
  struct SlotOverlap {
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::string channel;  // the channel they share, by its name in the current plan
    bool operator==(const SlotOverlap&) const = default;
  };
  std::vector<SlotOverlap> slotOverlaps() const;
  std::vector<SlotOverlap> slotOverlaps(const Plan& plan) const;
  // The highest channel a filter on input `inNum` may reach: the limit of the
  // LTE filter set on that input (or on the one input set for all).
  std::int64_t lteLimitFor(std::int64_t inNum, const Plan& plan) const;
  // "Filters 2 and 6 both use E08 on the output." for the first overlap;
  // nothing when there is none.
  std::optional<std::string> overlapWarning() const;
  // The enabled slots of an input (pointers into `slots`), overlap checked.
  std::vector<Slot*> getSlotsOfInput(const Input& input);
  // Throws std::logic_error without an attached plan list.
  void assignFreeSlot(const Input& input, OrvDeviceType deviceType);
  std::int64_t getNextCH(const Input& input, OrvDeviceType deviceType) const;
  // Supported inputs that are not BAND inputs (pointers into `inputs`).
  std::vector<const Input*> getAvailableInputs() const;
  std::int64_t getInputIdFromName(std::string_view name) const;
  std::int64_t getBwManIndex() const;

  bool operator==(const OrvDeviceDsp& other) const = default;
  // Equal settings, whatever the overlap marks and the attached plan list.
  bool sameSettings(const OrvDeviceDsp& other) const;
};
