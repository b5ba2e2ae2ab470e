/*
 * Words a package error for display, by visiting the variant it derives from with one lambda per
 * kind of failure.
 */
#include "qm/library/package/package_error.hpp"

#include "qm/core/text/utf8.hpp"

namespace qm_library::package {

namespace utf8 = qm_core::text::utf8;

namespace {

// Gathers the call operators of several lambdas in one object, so std::visit picks by the
// alternative's type; an alternative no lambda accepts fails to compile.
template <class... F>
struct Overloads : F... {
  using F::operator()...;
};

}  // namespace

std::string PackageError::message() const {
  return std::visit(
      Overloads{
          [](const error::Io& e) { return utf8::path_text(e.path) + ": " + e.source.message(); },
          [](const error::Json& e) {
            // Json covers both directions: with `unwritable` set a save was refused, otherwise the
            // file's content was not accepted.
            if (e.unwritable)
              return utf8::path_text(e.path) +
                     " was not saved: the project holds a value that can't be written: " + e.source;
            return utf8::path_text(e.path) + " isn't a Quillmont project: " + e.source;
          },
          [](const error::TooNew& e) {
            return "this project needs a newer Quillmont (format " + std::to_string(e.format) + ")";
          },
          [](const error::Changed& e) {
            return utf8::path_text(e.path) +
                   " was changed by someone else since it was opened here; open it again to see "
                   "the newer version";
          },
      },
      static_cast<const PackageErrorBase&>(*this));
}

}  // namespace qm_library::package
