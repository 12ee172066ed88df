#pragma once
// The one reader and the one writer of every record with a field table
// (utils/json_fields.h). Reading keeps JsonField's strict typing and its
// "file: key path: what" errors, and rejects a key the table does not name, so
// a misspelt optional key is an error rather than a silently absent value.
// A record with rules beyond its table (`void checkJson(const JsonField&) const`)
// has them checked once its fields are read.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "utils/json_field.h"
#include "utils/json_fields.h"

namespace json_record {

template <class T>
concept TableRecord = requires { T::jsonFields(); };

template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T value) { enumNames(value); };

template <class T>
struct Shape {
  static constexpr bool optional = false, list = false, shared = false;
};
template <class T>
struct Shape<std::optional<T>> {
  static constexpr bool optional = true, list = false, shared = false;
  using Inner = T;
};
template <class T>
struct Shape<std::vector<T>> {
  static constexpr bool optional = false, list = true, shared = false;
  using Inner = T;
};
template <class T>
struct Shape<std::shared_ptr<T>> {
  static constexpr bool optional = false, list = false, shared = true;
  using Inner = T;
};

template <TableRecord Record>
Record read(const JsonField& json);
template <TableRecord Record>
nlohmann::ordered_json write(const Record& record);

template <class T>
T readValue(const JsonField& json) {
  if constexpr (std::is_same_v<T, bool>) {
    return json.asBool();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return json.asInt();
  } else if constexpr (std::is_same_v<T, int>) {
    return json.asInt32();
  } else if constexpr (std::is_same_v<T, double>) {
    return json.asNumber();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return json.asString();
  } else if constexpr (NamedEnum<T>) {
    return json.asEnum<T>(enumNames(T{}));
  } else if constexpr (Shape<T>::list) {
    T items;
    for (const JsonField& item : json.asArray()) items.push_back(readValue<typename Shape<T>::Inner>(item));
    return items;
  } else if constexpr (Shape<T>::shared) {
    return std::make_shared<typename Shape<T>::Inner>(read<typename Shape<T>::Inner>(json));
  } else {
    return read<T>(json);
  }
}

template <class T>
nlohmann::ordered_json writeValue(const T& value) {
  if constexpr (Shape<T>::optional || Shape<T>::shared) {
    if (!value) return nullptr;
    // A shared record may be a derived one that writes its own, fuller form.
    if constexpr (requires { value->toJson(); }) return value->toJson();
    else return writeValue(*value);
  } else if constexpr (NamedEnum<T>) {
    const std::span<const std::string_view> names = enumNames(value);
    const auto index = static_cast<std::size_t>(value);
    if (index >= names.size()) throw std::out_of_range("enumeration value without a name");
    return names[index];
  } else if constexpr (Shape<T>::list) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& item : value) items.push_back(writeValue(item));
    return items;
  } else if constexpr (TableRecord<T>) {
    return write(value);
  } else {
    return value;
  }
}

template <class Record, class Owner, class Member>
void readField(Record& record, const JsonField& json, const json_fields::Field<Owner, Member>& field) {
  Member& member = record.*field.member;
  if constexpr (Shape<Member>::optional) {
    if (const std::optional<JsonField> value = json.optional(field.key)) {
      member = readValue<typename Shape<Member>::Inner>(*value);
    } else {
      member.reset();
    }
  } else {
    const JsonField value = json.at(field.key);
    member = readValue<Member>(value);
    if constexpr (std::is_integral_v<Member> && !std::is_same_v<Member, bool>) {
      if (field.ranged && (member < field.low || member > field.high)) {
        value.fail("expected an integer from " + std::to_string(field.low) + " to " + std::to_string(field.high));
      }
    }
  }
}

template <class Fields>
void rejectUnknownKeys(const JsonField& json, const Fields& fields) {
  for (const auto& item : json.raw().items()) {
    const bool known = std::apply([&](const auto&... field) { return ((field.key == item.key()) || ...); }, fields);
    if (!known) json.at(item.key()).fail("unknown key");
  }
}

template <TableRecord Record>
Record readFields(const JsonField& json, bool othersAllowed) {
  json.expectObject();
  Record record{};
  std::apply([&](const auto&... field) { (readField(record, json, field), ...); }, Record::jsonFields());
  if (!othersAllowed) rejectUnknownKeys(json, Record::jsonFields());
  if constexpr (requires { record.checkJson(json); }) record.checkJson(json);
  return record;
}

template <TableRecord Record>
Record read(const JsonField& json) {
  return readFields<Record>(json, false);
}

// The record's keys of an object that holds others too (the catalogue entry at
// the head of a full description).
template <TableRecord Record>
Record readPart(const JsonField& json) {
  return readFields<Record>(json, true);
}

template <TableRecord Record>
nlohmann::ordered_json write(const Record& record) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  std::apply([&](const auto&... field) { ((json[field.key] = writeValue(record.*field.member)), ...); },
             Record::jsonFields());
  return json;
}

}  // namespace json_record
