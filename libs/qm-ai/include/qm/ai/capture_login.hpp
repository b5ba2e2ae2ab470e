// A login a scripted web capture signs in with, saved by the person under a name of their own.
// Its JSON text is kept only as the secret of its entry in the system's secret store (service
// "Quillmont Capture Logins", the name as the account); it is never written to a file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "qm/core/rec/api.hpp"

namespace qm_ai::capture_logins {

inline constexpr const char* k_secret_service = "Quillmont Capture Logins";

struct Login {
  std::string site{};
  std::string username{};
  std::string password{};
  bool operator==(const Login&) const = default;
};

const qm_core::rec::RecordDesc& describe(const Login*);

// The compact object {"site":…,"username":…,"password":…}, nothing outside the strings.
std::string write_login(const Login& login);
// The secret's whole text: an object (in any key order, other keys skipped) or an array of the
// three texts.
std::expected<Login, qm_core::rec::ReadError> read_login(std::string_view text);

}  // namespace qm_ai::capture_logins
