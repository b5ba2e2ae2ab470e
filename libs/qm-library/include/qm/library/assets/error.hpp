// The failure of an asset-library operation.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace qm_library::assets {

struct AssetError {
  enum class Kind : std::uint8_t {
    message,  // a sentence meant for the person
    io,       // the file system refused; shown with the system's text
  };
  Kind kind = Kind::message;
  std::string text;      // the sentence, or the system's text
  std::error_code code;  // io only

  static AssetError message(std::string text);
  static AssetError io(std::error_code code);

  bool operator==(const AssetError&) const = default;
};

}  // namespace qm_library::assets
