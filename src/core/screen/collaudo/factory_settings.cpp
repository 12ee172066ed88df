/*
 * Loads the station settings from a JSON asset, checks what the field tables cannot express, and
 * computes a unit's global password. getFromJsonAsset parses the asset and passes it to fromJson,
 * which fills the structs through their jsonFields tables. checkJson then covers the text lengths
 * and the choice lists, reporting each fault on the JSON field it concerns.
 */
#include "screen/collaudo/factory_settings.h"

#include "utils/debug_console.h"
#include "utils/json_helper.h"
#include "utils/json_record.h"

namespace {

constexpr std::string_view kTag = "factory_settings";

// Needs `list` to have been read from `field`: row i of the list is matched with element i of the
// JSON array, so that a wrong code is reported at its own row.
void checkChoices(const ChoiceList& list, const JsonField& field, std::size_t codeLength) {
  const JsonField rows = field.at("rows");
  const std::vector<JsonField> rowFields = rows.asArray();
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    if (list.rows[i].code.size() != codeLength) {
      rowFields[i].at("code").fail("expected a code of " + std::to_string(codeLength) + " character(s)");
    }
  }
  // An empty list gets its own message, since no start code could be found in it either.
  if (list.rows.empty()) rows.fail("expected at least one row");
  bool listed = false;
  for (const CodeChoice& row : list.rows) listed = listed || row.code == list.start;
  if (!listed) field.at("start").fail("\"" + list.start + "\" is not a code of the list");
}

}  // namespace

// With multiplier 7, offset 5 and modulus 1000, serial 200 gives 1405 mod 1000 = 405, while serial
// 285 gives 2000 mod 1000 = 0 and so the fallback.
int GlobalPswRule::_calcGlobalPsw(std::int64_t serial) const {
  // Both factors stay far below 2^31 (checked when read), so nothing overflows.
  std::int64_t result = (multiplier * serial + offset) % modulus;
  // The % operator keeps the sign of a negative dividend: -3 % 1000 is -3, which becomes 997 here.
  if (result < 0) result += modulus;
  if (result < 1 || result > 999) return fallback;
  return static_cast<int>(result);
}

std::string CodeChoice::label() const {
  std::string text = "[" + code + "]";
  if (!name.empty()) text += " " + name;
  return text;
}

void FactorySettings::checkJson(const JsonField& json) const {
  if (defaultBarcode.size() != kBarcodeLength) json.at("defaultBarcode").fail("expected a text of 19 characters");
  checkChoices(operators, json.at("operators"), 1);
  checkChoices(benches, json.at("benches"), 1);
  checkChoices(brands, json.at("brands"), 1);
  checkChoices(products, json.at("products"), 2);
}

FactorySettings FactorySettings::fromJson(const JsonField& root) { return json_record::read<FactorySettings>(root); }

FactorySettings FactorySettings::getFromJsonAsset(const std::string& path) {
  const nlohmann::json json = JsonHelper::getJsonFromAssets(path);
  const std::size_t slash = path.find_last_of('/');
  FactorySettings settings =
      fromJson(JsonField(json, slash == std::string::npos ? path : path.substr(slash + 1)));
  // The password rule and the starting passwords stay out of the log.
  logInfo("factory settings loaded: " + std::to_string(settings.operators.rows.size()) + " operators, " +
              std::to_string(settings.benches.rows.size()) + " benches, " +
              std::to_string(settings.brands.rows.size()) + " brands, " +
              std::to_string(settings.products.rows.size()) + " products",
          kTag);
  return settings;
}
