#pragma once
// The rows of the general values screen: one factory setting each, with the
// value to send and the rules of its entry field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/collaudo/factory_settings.h"

enum class valueType { typeINT16, typeINT32, typeSTRING };

// What the screen shares with its rows: the global password the SERIAL
// command carries, recomputed whenever a new serial number is entered.
struct GeneralParams {
  GlobalPswRule rule;
  int globalPsw = 0;

  static GeneralParams fromSettings(const FactorySettings& settings);
  void serialEntered(std::int64_t serial) { globalPsw = rule._calcGlobalPsw(serial); }
};

struct GeneralValue {
  std::string header;
  std::int64_t value = 0;   // integer rows
  std::string text;         // typeSTRING rows
  valueType type = valueType::typeINT16;
  bool modifiable = true;
  std::int64_t maxval = 0;  // highest value, or longest text
  bool readable = false;
  std::string message;

  // Whether the row's value is a password, never shown or logged.
  bool secret() const { return header == "USR_PSW" || header == "GBL_PSW"; }
  // The value as the row shows and logs it: kPasswordMask for a password.
  std::string valueText() const;
};

// The highest "MAX UBs AGC" value: the frame carries four bytes, so a larger
// number would reach the device cut to its low 32 bits.
inline constexpr std::int64_t kMaxUbsAgcLimit = 0xFFFFFFFFLL;

// The rows of the screen, in their order.
std::vector<GeneralValue> generalValueRows(const FactorySettings& settings, const GeneralParams& params);

// An entry submitted in a row's field. Integer rows: the number limited to
// 0..maxval (a negative number gives 0, a larger one maxval); text rows: the
// first maxval characters. Nothing (and no change) for an entry that is not a
// number. A new SERIAL recomputes the global password.
bool submitEntry(GeneralValue& row, const std::string& entry, GeneralParams& params);

// Integer entry limited to 0..maxval; nothing when it is not a number.
std::optional<std::int64_t> clampedInteger(const std::string& entry, std::int64_t maxval);
// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count);
