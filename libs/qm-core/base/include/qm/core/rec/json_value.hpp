// A raw JSON value held unchanged inside a record (preset variables, patches, free inputs).
// Equality is strict: the integer 1 and the float 1.0 are different values, as are the
// unsigned and signed forms only where their values differ.
#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace qm_core::rec {

class JsonValue {
 public:
  JsonValue();  // null
  JsonValue(const nlohmann::json& v);
  JsonValue(nlohmann::json&& v);
  JsonValue(const JsonValue& o);
  JsonValue(JsonValue&& o) noexcept;
  JsonValue& operator=(const JsonValue& o);
  JsonValue& operator=(JsonValue&& o) noexcept;
  ~JsonValue();

  const nlohmann::json& get() const;
  nlohmann::json& get();
  bool is_null() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::unique_ptr<nlohmann::json> v_;  // null pointer: JSON null
};

// Strict equality of JSON trees: numbers compare by kind and value (1 != 1.0), objects by
// their entries, arrays element by element.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace qm_core::rec
