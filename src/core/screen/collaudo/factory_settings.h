#pragma once
// The factory's station settings (assets/configs/factory_settings.json): how a
// unit's global password follows from its serial number, the starting values
// of the general values screen and the station panel's choice lists. Read
// strictly: a missing key or a value of the wrong type or range rejects the
// whole file with a DataError naming the file and the key path.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "utils/json_fields.h"

class JsonField;

// The global password of a unit: (multiplier * serial + offset) mod modulus,
// or `fallback` when that leaves 1..999.
struct GlobalPswRule {
  std::int64_t multiplier = 0;
  std::int64_t offset = 0;
  std::int64_t modulus = 1;
  int fallback = 1;
  int initial = 0;  // the global password the general values screen starts from

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("multiplier", &GlobalPswRule::multiplier).within(0, 1'000'000),
                      field("offset", &GlobalPswRule::offset).within(0, 1'000'000),
                      field("modulus", &GlobalPswRule::modulus).within(1, 1'000'000),
                      field("fallback", &GlobalPswRule::fallback).within(1, 999),
                      field("initial", &GlobalPswRule::initial).within(0, 999)};
  }

  int _calcGlobalPsw(std::int64_t serial) const;
};

// One row of a choice list: shown as "[code] name", carries the code.
struct CodeChoice {
  std::string code;
  std::string name;
  std::string label() const;
  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("code", &CodeChoice::code), field("name", &CodeChoice::name)};
  }
  bool operator==(const CodeChoice&) const = default;
};

struct ChoiceList {
  std::string start;  // the code chosen when the panel opens
  std::vector<CodeChoice> rows;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("start", &ChoiceList::start), field("rows", &ChoiceList::rows)};
  }
};

struct FactorySettings {
  static constexpr const char* kPath = "assets/configs/factory_settings.json";
  static constexpr std::size_t kBarcodeLength = 19;

  GlobalPswRule globalPsw;
  std::string defaultBarcode;
  int initialUserPassword = 0;
  int startSerial = 1;
  ChoiceList operators;  // one-character codes
  ChoiceList benches;    // one-character codes
  ChoiceList brands;     // one-character codes
  ChoiceList products;   // two-character codes

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("globalPassword", &FactorySettings::globalPsw),
                      field("defaultBarcode", &FactorySettings::defaultBarcode),
                      field("initialUserPassword", &FactorySettings::initialUserPassword).within(0, 999),
                      field("startSerial", &FactorySettings::startSerial).within(0, 65535),
                      field("operators", &FactorySettings::operators), field("benches", &FactorySettings::benches),
                      field("brands", &FactorySettings::brands), field("products", &FactorySettings::products)};
  }
  // Beyond the table: the bar code's length, and codes of the right length
  // in every list, whose starting code is one of them.
  void checkJson(const JsonField& json) const;

  static FactorySettings fromJson(const JsonField& root);
  // Throws DataError naming the file and the key.
  static FactorySettings getFromJsonAsset(const std::string& path = kPath);
};
