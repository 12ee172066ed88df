#include "screen/collaudo/factory_settings.h"

#include <nlohmann/json.hpp>

#include "utils/debug_console.h"
#include "utils/json_field.h"
#include "utils/json_helper.h"

namespace {

constexpr std::string_view kTag = "factory_settings";

std::int64_t intIn(const JsonField& field, std::int64_t low, std::int64_t high) {
  const std::int64_t value = field.asInt();
  if (value < low || value > high) {
    field.fail("expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

ChoiceList choiceList(const JsonField& field, std::size_t codeLength) {
  ChoiceList list;
  const JsonField start = field.at("start");
  list.start = start.asString();
  for (const JsonField& row : field.at("rows").asArray()) {
    CodeChoice choice;
    const JsonField code = row.at("code");
    choice.code = code.asString();
    if (choice.code.size() != codeLength) {
      code.fail("expected a code of " + std::to_string(codeLength) + " character(s)");
    }
    choice.name = row.at("name").asString();
    list.rows.push_back(std::move(choice));
  }
  if (list.rows.empty()) field.at("rows").fail("expected at least one row");
  bool listed = false;
  for (const CodeChoice& row : list.rows) listed = listed || row.code == list.start;
  if (!listed) start.fail("\"" + list.start + "\" is not a code of the list");
  return list;
}

}  // namespace

int GlobalPswRule::_calcGlobalPsw(std::int64_t serial) const {
  // Both factors stay far below 2^31 (checked when read), so nothing overflows.
  std::int64_t result = (multiplier * serial + offset) % modulus;
  if (result < 0) result += modulus;
  if (result < 1 || result > 999) return fallback;
  return static_cast<int>(result);
}

std::string CodeChoice::label() const {
  std::string text = "[" + code + "]";
  if (!name.empty()) text += " " + name;
  return text;
}

FactorySettings FactorySettings::fromJson(const JsonField& root) {
  root.expectObject();
  FactorySettings settings;
  const JsonField rule = root.at("globalPassword");
  settings.globalPsw.multiplier = intIn(rule.at("multiplier"), 0, 1'000'000);
  settings.globalPsw.offset = intIn(rule.at("offset"), 0, 1'000'000);
  settings.globalPsw.modulus = intIn(rule.at("modulus"), 1, 1'000'000);
  settings.globalPsw.fallback = static_cast<int>(intIn(rule.at("fallback"), 1, 999));
  settings.initialGlobalPassword = static_cast<int>(intIn(rule.at("initial"), 0, 999));

  const JsonField barcode = root.at("defaultBarcode");
  settings.defaultBarcode = barcode.asString();
  if (settings.defaultBarcode.size() != kBarcodeLength) barcode.fail("expected a text of 19 characters");
  settings.initialUserPassword = static_cast<int>(intIn(root.at("initialUserPassword"), 0, 999));
  settings.startSerial = static_cast<int>(intIn(root.at("startSerial"), 0, 65535));
  settings.operators = choiceList(root.at("operators"), 1);
  settings.benches = choiceList(root.at("benches"), 1);
  settings.brands = choiceList(root.at("brands"), 1);
  settings.products = choiceList(root.at("products"), 2);
  return settings;
}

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
