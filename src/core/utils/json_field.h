#pragma once
// Strict reading of data files: every value is reached through a JsonField
// that knows its file and key path, so an error says exactly where it is
// ("cfg_versions.json: versions[1].css.nbytes: expected an integer").

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class JsonField {
 public:
  // `source` names the file (or "JSON" for data not from a file).
  JsonField(const nlohmann::json& value, std::string source, std::string path = {});

  // A required key of an object.
  JsonField at(std::string_view key) const;
  // An optional key: nothing when absent or null.
  std::optional<JsonField> optional(std::string_view key) const;
  bool has(std::string_view key) const;

  std::int64_t asInt() const;             // a JSON integer, never a float
  int asInt32() const;                    // a JSON integer that fits an int
  double asNumber() const;                // any JSON number
  bool asBool() const;
  std::string asString() const;
  std::vector<JsonField> asArray() const;  // each element with its index in the path
  std::vector<std::int64_t> asIntArray() const;
  void expectObject() const;

  // An enumeration value by its exact name; `names` are in enumeration order.
  template <class Enum>
  Enum asEnum(std::span<const std::string_view> names) const {
    const std::string text = asString();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return static_cast<Enum>(i);
    }
    fail("unknown value \"" + text + "\"");
  }

  const nlohmann::json& raw() const { return *value_; }
  std::string where() const;  // "file: path"
  [[noreturn]] void fail(const std::string& what) const;

 private:
  const nlohmann::json* value_;
  std::string source_;
  std::string path_;
};
