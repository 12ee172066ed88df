/*
 * Converts between JSON fields and the standard containers that device records hold. The reading
 * helpers turn a missing key into an empty optional, and the writing templates go the other way
 * through a record's own toJson where it has one.
 */
#pragma once
// Small helpers shared by the readers and writers of the device records.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "utils/json_field.h"

namespace model_json {

// Keeps the array's order and any duplicates.
inline std::vector<std::string> asStringList(const JsonField& field) {
  std::vector<std::string> values;
  for (const JsonField& item : field.asArray()) values.push_back(item.asString());
  return values;
}

// Only absence gives nullopt; a key that is present goes through asInt, so zero stays distinct
// from missing.
inline std::optional<std::int64_t> optionalInt(const JsonField& object, std::string_view key) {
  if (auto field = object.optional(key)) return field->asInt();
  return std::nullopt;
}

inline std::optional<bool> optionalBool(const JsonField& object, std::string_view key) {
  if (auto field = object.optional(key)) return field->asBool();
  return std::nullopt;
}

inline std::optional<std::string> optionalString(const JsonField& object, std::string_view key) {
  if (auto field = object.optional(key)) return field->asString();
  return std::nullopt;
}

// Absent optional values are written as null, never left out.
template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  if (!value) return nullptr;
  // Decided at compile time: a plain type such as bool or std::string never compiles the toJson
  // call it lacks.
  if constexpr (requires { value->toJson(); }) {
    return value->toJson();
  } else {
    return *value;
  }
}

template <class Record>
nlohmann::ordered_json listToJson(const std::vector<Record>& records) {
  // Starting from array() makes an empty vector come out as [], where a default-constructed value
  // would be written as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Record& record : records) list.push_back(record.toJson());
  return list;
}

}  // namespace model_json
