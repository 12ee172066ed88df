// The texts the settings list and the editors show for a setting's value.

#include <array>
#include <initializer_list>
#include <string_view>
#include <string>

#include "i18n/strings.h"
#include "models/dsp_sub_models/dsp_extras.h"
#include "models/dsp_sub_models/dsp_info.h"
#include "models/dsp_sub_models/dsp_input.h"
#include "models/dsp_sub_models/dsp_output.h"
#include "utils/data_error.h"

namespace {

// Appending keeps GCC 12's -Wrestrict false positive on `"-" + std::string` away.
std::string text(std::initializer_list<std::string_view> parts) {
  // The parts are views, often of std::to_string temporaries that live until the caller's full
  // expression ends, so the result must own its characters.
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

// The highest value means OFF and the lowest ON. `max` is tested first, so equal bounds read
// "OFF"; a value between them gives "?".
std::string onOff(std::int64_t value, std::int64_t min, std::int64_t max) {
  if (value == max) return "OFF";
  if (value == min) return "ON";
  return "?";
}

}  // namespace

std::string Extras::RemoteDC::GetVisualValue() const {
  if (value < 0 || value >= static_cast<std::int64_t>(availables.size())) {
    throw DataError("remoteDC.value: " + std::to_string(value) + " is not a position in availables (" +
                    std::to_string(availables.size()) + " entries)");
  }
  // `value` is a position, not a voltage: with availables {12, 18}, value 1 shows "18V".
  return std::to_string(availables[static_cast<std::size_t>(value)]) + "V";
}

std::string Input::Threshold::GetVisualValue() const { return std::to_string(value) + "dBuV"; }

std::string Input::Attenuation::GetVisualValue() const {
  switch (type) {
    case InputAttenuationType::ONOFF:
      return onOff(value, min, max);
    case InputAttenuationType::ATTEN:
      return text({"-", std::to_string(floor + value), "dB"});
    case InputAttenuationType::AMPLIF:
      // The stored value counts down from the strongest gain: floor 10 and max 20 show "+30dB" at
      // value 0, "+25dB" at 5 and "+10dB" at 20. LEVEL uses the same reversed scale.
      return text({"+", std::to_string(floor + max - value), "dB"});
    case InputAttenuationType::LEVEL:
      return text({std::to_string(floor + max - value), "dBuV"});
    case InputAttenuationType::VALUES4: {
      static constexpr std::array<const char*, 3> kLevels{"HIGH", "MID", "OFF"};
      // `floor` shifts the position in the table: floor 1 with value 1 is entry 2, "OFF". The sum
      // is checked, not the value alone.
      const std::int64_t entry = floor + value;
      if (entry < 0 || entry >= static_cast<std::int64_t>(kLevels.size())) {
        throw DataError("att.value: floor + value = " + std::to_string(entry) + " names no level (0 to 2)");
      }
      return kLevels[static_cast<std::size_t>(entry)];
    }
  }
  // Reached only when `type` holds a number that is none of the enumerators.
  return "?";
}

std::string Output::Slope::GetVisualValue() const { return text({"-", std::to_string(value), "dB"}); }

std::string Output::Attenuation::GetVisualValue() const {
  switch (type) {
    case OutputAttenuationType::ONOFF:
      return onOff(value, min, max);
    case OutputAttenuationType::ATTEN:
      return text({"-", std::to_string(value), "dB"});
    case OutputAttenuationType::AMPLIF:
      return text({"+", std::to_string(floor + max - value), "dB"});
    case OutputAttenuationType::LEVEL:
      return text({std::to_string(floor + max - value), "dBuV"});
  }
  return "?";
}

std::string Output::Attenuation::GetHeader() const {
  switch (type) {
    case OutputAttenuationType::ATTEN:
      return t().atten + ": ";
    case OutputAttenuationType::LEVEL:
      return t().level + ": ";
    case OutputAttenuationType::ONOFF:
    case OutputAttenuationType::AMPLIF:
      break;
  }
  // ONOFF has no heading of its own and shares the one of AMPLIF.
  return t().ampli + ": ";
}

// Shows the first two digits of the number and drops the rest: 5 gives "0.5", 12 gives "1.2" and
// 123 also "1.2". The sign is ignored, and 0 means no known release.
std::string releaseText(std::int64_t release) {
  if (release == 0) return "?";
  const std::string digits = std::to_string(release < 0 ? -release : release);
  if (digits.size() == 1) return text({"0.", digits});
  return text({digits.substr(0, 1), ".", digits.substr(1, 1)});
}
