/*
 * Describes a saved login's fields to the record library and uses that description to write the
 * login out as compact text and read it back, a failed read coming back as ReadError.
 */
#include "qm/ai/capture_login.hpp"

#include "qm/core/rec/desc.hpp"

namespace qm_ai::capture_logins {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const Login*) {
  using T = Login;
  // Both tables are static because describe returns a reference to desc, which in turn refers to
  // fields.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::site>("site", rec::required, "The address of the site the login is for."),
      rec::field<&T::username>("username", rec::required, "The user name to sign in with."),
      rec::field<&T::password>("password", rec::required, "The password, as the person typed it."),
  };
  static constexpr rec::RecordDesc desc{"Login", fields, "A saved capture login.",
                                        "qm_ai::capture_logins::Login"};
  return desc;
}

std::string write_login(const Login& login) { return rec::to_text(login, rec::Style::compact); }

std::expected<Login, rec::ReadError> read_login(std::string_view text) {
  return rec::from_text<Login>(text);
}

}  // namespace qm_ai::capture_logins
