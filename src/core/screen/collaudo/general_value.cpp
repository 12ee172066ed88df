/*
 * Builds the rows of the general values screen and turns what is typed in them into stored values.
 * generalValueRows takes the starting values from the settings and from GeneralParams. submitEntry
 * then cuts text with firstCharacters or limits numbers with clampedInteger, and a new SERIAL also
 * updates the password in the shared GeneralParams.
 */
#include "screen/collaudo/general_value.h"

#include <cctype>

#include "utils/debug_console.h"

GeneralParams GeneralParams::fromSettings(const FactorySettings& settings) {
  GeneralParams params;
  // The rule is copied, so later serial numbers can be worked out without the settings object.
  params.rule = settings.globalPsw;
  params.globalPsw = settings.globalPsw.initial;
  return params;
}

std::string GeneralValue::valueText() const {
  // Tested before the type, so that a password's digits never reach the returned text.
  if (secret()) return kPasswordMask;
  return type == valueType::typeSTRING ? text : std::to_string(value);
}

std::vector<GeneralValue> generalValueRows(const FactorySettings& settings, const GeneralParams& params) {
  using enum valueType;
  auto row = [](std::string header, std::int64_t value, valueType type, std::int64_t maxval, bool modifiable,
                bool readable = false, std::string message = {}) {
    GeneralValue v;
    v.header = std::move(header);
    v.value = value;
    v.type = type;
    v.maxval = maxval;
    v.modifiable = modifiable;
    v.readable = readable;
    v.message = std::move(message);
    return v;
  };
  std::vector<GeneralValue> rows;
  rows.push_back(row("COLLAUDO", 1, typeINT16, 1, true));
  rows.push_back(row("GBL_PSW", params.globalPsw, typeINT16, 999, false, false, "NON MODIFICABILE DA QUI!"));
  rows.push_back(row("SERIAL", 65535, typeINT16, 65535, true));
  // For a text row maxval is a length in characters, not a highest value.
  GeneralValue barcode = row("BARCODE", 0, typeSTRING, static_cast<std::int64_t>(FactorySettings::kBarcodeLength), true);
  barcode.text = settings.defaultBarcode;
  rows.push_back(barcode);
  rows.push_back(row("USR_PSW", settings.initialUserPassword, typeINT16, 999, true));
  rows.push_back(row("PREATT", 10, typeINT16, 25, true));
  rows.push_back(row("TEMP", 0, typeINT16, 255, false, true, "LEGGI TEMPERATURA"));
  rows.push_back(row("PWM INTERST", 0, typeINT16, 1020, true));
  rows.push_back(row("PWM BI", 0, typeINT16, 1020, true));
  for (int input = 1; input <= 4; ++input) rows.push_back(row("LEGACY IN" + std::to_string(input), 0, typeINT16, 1, true));
  rows.push_back(row("UPGRADE", 1, typeINT16, 1, true));
  rows.push_back(row("MAX UBs AGC", 0, typeINT32, kMaxUbsAgcLimit, true));
  return rows;
}

// With maxval 65535, " 70000 " gives 65535 and "-5" gives 0, while "12a", "+" and an empty entry
// give nothing.
std::optional<std::int64_t> clampedInteger(const std::string& entry, std::int64_t maxval) {
  std::size_t i = 0;
  while (i < entry.size() && std::isspace(static_cast<unsigned char>(entry[i]))) ++i;
  bool negative = false;
  if (i < entry.size() && (entry[i] == '-' || entry[i] == '+')) negative = entry[i++] == '-';
  const std::size_t digitsStart = i;
  std::int64_t value = 0;
  bool overflow = false;
  for (; i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i])); ++i) {
    // Tested before multiplying: up to this bound value * 10 + 9 still fits. After an overflow the
    // loop goes on reading digits, so that trailing text is still noticed below.
    if (value > (INT64_MAX - 9) / 10) {
      overflow = true;
    } else {
      value = value * 10 + (entry[i] - '0');
    }
  }
  if (i == digitsStart) return std::nullopt;
  while (i < entry.size() && std::isspace(static_cast<unsigned char>(entry[i]))) ++i;
  if (i != entry.size()) return std::nullopt;
  // The sign is tested before the overflow, so a very long negative number gives 0 and not maxval.
  if (negative) return 0;
  if (overflow || value > maxval) return maxval;
  return value;
}

// Cuts just before character count + 1 starts, so no multi-byte character is split: "àbc" with
// count 2 is cut at byte 3 and gives "àb".
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == count) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

bool submitEntry(GeneralValue& row, const std::string& entry, GeneralParams& params) {
  if (row.type == valueType::typeSTRING) {
    row.text = firstCharacters(entry, static_cast<std::size_t>(row.maxval));
    return true;
  }
  const std::optional<std::int64_t> value = clampedInteger(entry, row.maxval);
  if (!value) return false;
  row.value = *value;
  // The row is recognised by its header text, so the header here and in generalValueRows must stay
  // the same. The password follows the limited number, not the typed one.
  if (row.header == "SERIAL") params.serialEntered(row.value);
  return true;
}
