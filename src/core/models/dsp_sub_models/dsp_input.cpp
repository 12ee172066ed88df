/*
 * Turns input and attenuation types into names, and an input's type into a number and back. The
 * `at` lookups throw std::out_of_range for a value beyond the name table.
 */
#include "models/dsp_sub_models/dsp_input.h"

std::string_view jsonName(InputType type) { return kInputTypeNames.at(static_cast<std::size_t>(type)); }
std::string toString(InputType type) { return "InputType." + std::string(jsonName(type)); }

std::string_view jsonName(InputAttenuationType type) {
  return kInputAttenuationTypeNames.at(static_cast<std::size_t>(type));
}
std::string toString(InputAttenuationType type) { return "InputAttenuationType." + std::string(jsonName(type)); }

void Input::setInputTypeIndex(std::int64_t index) {
  // The round trip is not symmetric: index 5 sets SAT, for which getInputTypeIndex() returns 0.
  if (index >= 0 && index < static_cast<std::int64_t>(kInputTypeNames.size())) {
    type = static_cast<InputType>(index);
  }
}

std::int64_t Input::getInputTypeIndex() const {
  switch (type) {
    case InputType::VHF:
      return 1;
    case InputType::UHF:
      return 2;
    case InputType::VHFUHF:
      return 3;
    case InputType::BAND:
      return 4;
    case InputType::UNDEFINED:
    case InputType::SAT:
      break;
  }
  return 0;
}
