#pragma once
#include <stdexcept>
#include <string>

// A memory image that cannot be decoded, or a model that cannot be encoded,
// against its layout: an offset outside the image, a layout key the step
// needs that is missing, an offset list too short for its number, a layout
// block larger than the model. The message names the field, the offset and
// the image size, e.g. "css.inputNbr: offset 700 is outside the image (577 bytes)".
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
