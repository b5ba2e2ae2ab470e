// Writes small Rive character files for tests, byte by byte from the format's layout: "RIVE",
// the major and minor versions and a file id, the table of contents (property keys up to a 0,
// then their 2-bit type codes packed four to a 32-bit word), then the object stream (a type
// key, properties as key and value, a 0 key to end each object).
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace riv_writer {

// Object type keys and property keys of the format.
enum Type : std::uint64_t {
  artboard = 1,
  shape = 3,
  animation = 31,
  state_machine = 53,
  number_input = 56,
  trigger_input = 58,
  bool_input = 59,
  vm_number = 431,
  vm_string = 433,
  view_model = 435,
  vm_instance = 437,
  vm_instance_number = 442,
  vm_boolean = 448,
  vm_instance_boolean = 449,
};
enum Key : std::uint64_t {
  component_name = 4,
  animation_name = 55,
  machine_name = 138,
  vm_name = 557,
  width = 7,
  height = 8,
  number_value = 140,
  bool_value = 141,
  vm_index = 554,
  instance_number = 575,
  instance_boolean = 593,
};

class Riv {
 public:
  // The header with no table of contents.
  explicit Riv(std::uint64_t major = 7) { head(major, {}); }
  // The header with a table of contents: (key, type code) pairs in order.
  Riv(std::uint64_t major, std::vector<std::pair<std::uint64_t, std::uint32_t>> contents) {
    head(major, contents);
  }

  Riv& varuint(std::uint64_t v) {
    do {
      std::uint8_t b = v & 0x7F;
      v >>= 7;
      if (v) b |= 0x80;
      bytes_.push_back(b);
    } while (v);
    return *this;
  }
  Riv& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Riv& raw(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }

  // An object: its type, then properties, then `end`.
  Riv& object(std::uint64_t type) { return varuint(type); }
  Riv& text(std::uint64_t key, std::string_view value) {
    return varuint(key).varuint(value.size()).raw(value);
  }
  Riv& number(std::uint64_t key, float value) {
    return varuint(key).u32(std::bit_cast<std::uint32_t>(value));
  }
  Riv& uint(std::uint64_t key, std::uint64_t value) { return varuint(key).varuint(value); }
  Riv& flag(std::uint64_t key, std::uint8_t value) {
    varuint(key);
    bytes_.push_back(value);
    return *this;
  }
  Riv& color(std::uint64_t key, std::uint32_t value) { return varuint(key).u32(value); }
  Riv& end() { return varuint(0); }

  // Whole objects of the kinds the reader keeps.
  Riv& board(std::string_view name, float w, float h) {
    return object(artboard).text(component_name, name).number(width, w).number(height, h).end();
  }
  Riv& anim(std::string_view name) { return object(animation).text(animation_name, name).end(); }
  Riv& machine(std::string_view name) {
    return object(state_machine).text(machine_name, name).end();
  }
  Riv& number_in(std::string_view name, float v) {
    return object(number_input).text(machine_name, name).number(number_value, v).end();
  }
  Riv& bool_in(std::string_view name, std::uint8_t v) {
    return object(bool_input).text(machine_name, name).flag(bool_value, v).end();
  }
  Riv& trigger(std::string_view name) {
    return object(trigger_input).text(machine_name, name).end();
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }
  void save(const std::filesystem::path& file) const {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  void head(std::uint64_t major, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& toc) {
    raw("RIVE").varuint(major).varuint(0).varuint(42);
    for (auto& [key, code] : toc) varuint(key);
    varuint(0);
    for (std::size_t i = 0; i < toc.size(); i += 4) {
      std::uint32_t word = 0;
      for (std::size_t j = 0; j < 4 && i + j < toc.size(); ++j)
        word |= toc[i + j].second << (2 * j);
      u32(word);
    }
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace riv_writer
