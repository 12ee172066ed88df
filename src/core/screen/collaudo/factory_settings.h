#pragma once
// The factory's station settings (assets/configs/factory_settings.json): how a
// unit's global password follows from its serial number, the starting values
// of the general values screen and the station panel's choice lists. Read
// strictly: a missing key or a value of the wrong type or range rejects the
// whole file with a DataError naming the file and the key path.

#include <cstdint>
#include <string>
#include <vector>

class JsonField;

// The global password of a unit: (multiplier * serial + offset) mod modulus,
// or `fallback` when that leaves 1..999.
struct GlobalPswRule {
  std::int64_t multiplier = 0;
  std::int64_t offset = 0;
  std::int64_t modulus = 1;
  int fallback = 1;

  int _calcGlobalPsw(std::int64_t serial) const;
};

// One row of a choice list: shown as "[code] name", carries the code.
struct CodeChoice {
  std::string code;
  std::string name;
  std::string label() const;
  bool operator==(const CodeChoice&) const = default;
};

struct ChoiceList {
  std::string start;  // the code chosen when the panel opens
  std::vector<CodeChoice> rows;
};

struct FactorySettings {
  static constexpr const char* kPath = "assets/configs/factory_settings.json";
  static constexpr std::size_t kBarcodeLength = 19;

  GlobalPswRule globalPsw;
  int initialGlobalPassword = 0;
  std::string defaultBarcode;
  int initialUserPassword = 0;
  int startSerial = 1;
  ChoiceList operators;  // one-character codes
  ChoiceList benches;    // one-character codes
  ChoiceList brands;     // one-character codes
  ChoiceList products;   // two-character codes

  static FactorySettings fromJson(const JsonField& root);
  // Throws DataError naming the file and the key.
  static FactorySettings getFromJsonAsset(const std::string& path = kPath);
};
