#include "models/dsp_sub_models/dsp_output.h"

std::string_view jsonName(OutputAttenuationType type) {
  return kOutputAttenuationTypeNames.at(static_cast<std::size_t>(type));
}
std::string toString(OutputAttenuationType type) { return "OutputAttenuationType." + std::string(jsonName(type)); }

// Every member is a value, so a plain copy shares nothing with the source.
Output Output::from(const Output& source) { return source; }
