/*
 * Wraps one JSON value together with its file name and key path, and converts it only when its
 * JSON type fits the request. Going down by key or index yields a child with a longer path, and a
 * mismatch ends in a DataError that carries that path.
 */
#include "utils/json_field.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "utils/data_error.h"

// Only a pointer to the value is kept, here and in children, so the parsed document must outlive
// them all.
JsonField::JsonField(const nlohmann::json& value, std::string source, std::string path)
    : value_(&value), source_(std::move(source)), path_(std::move(path)) {}

std::string JsonField::where() const { return path_.empty() ? source_ : source_ + ": " + path_; }

void JsonField::fail(const std::string& what) const { throw DataError(where() + ": " + what); }

void JsonField::expectObject() const {
  if (!value_->is_object()) fail("expected an object");
}

// Unlike optional, this counts a key holding null as present and answers false for a non-object
// instead of throwing.
bool JsonField::has(std::string_view key) const {
  return value_->is_object() && value_->contains(key);
}

JsonField JsonField::at(std::string_view key) const {
  expectObject();
  const std::string childPath = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  auto found = value_->find(key);
  // Thrown directly because fail would name this object, not the missing child.
  if (found == value_->end()) throw DataError(source_ + ": " + childPath + ": missing");
  return JsonField(*found, source_, childPath);
}

std::optional<JsonField> JsonField::optional(std::string_view key) const {
  expectObject();
  auto found = value_->find(key);
  if (found == value_->end() || found->is_null()) return std::nullopt;
  return at(key);
}

std::int64_t JsonField::asInt() const {
  if (value_->is_number_integer()) {
    // Unsigned values count as integers too; without this test 9223372036854775808 would wrap to a
    // negative number. A float such as 3.0 never gets here.
    if (value_->is_number_unsigned() &&
        value_->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail("integer out of range");
    }
    return value_->get<std::int64_t>();
  }
  fail("expected an integer");
}

int JsonField::asInt32() const {
  const std::int64_t value = asInt();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    fail("integer out of range");
  }
  return static_cast<int>(value);
}

double JsonField::asNumber() const {
  if (!value_->is_number()) fail("expected a number");
  return value_->get<double>();
}

bool JsonField::asBool() const {
  if (!value_->is_boolean()) fail("expected true or false");
  return value_->get<bool>();
}

std::string JsonField::asString() const {
  if (!value_->is_string()) fail("expected a string");
  return value_->get<std::string>();
}

std::vector<JsonField> JsonField::asArray() const {
  if (!value_->is_array()) fail("expected an array");
  std::vector<JsonField> items;
  items.reserve(value_->size());
  for (std::size_t i = 0; i < value_->size(); ++i) {
    // Element 1 of versions gets the path versions[1], and its key css then becomes
    // versions[1].css.
    items.emplace_back((*value_)[i], source_, path_ + "[" + std::to_string(i) + "]");
  }
  return items;
}

std::vector<std::int64_t> JsonField::asIntArray() const {
  std::vector<std::int64_t> values;
  for (const JsonField& item : asArray()) values.push_back(item.asInt());
  return values;
}
