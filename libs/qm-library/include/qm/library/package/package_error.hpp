// The error of every operation on a project package: the file system, the document's JSON, a
// document from a newer program, or a document that somebody else rewrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace qm_library::package {

namespace error {

// `path` is the file or folder concerned.
struct Io {
  std::filesystem::path path{};
  std::error_code source{};
  bool operator==(const Io&) const = default;
};

// `path` is the "project.json" concerned; `source` the reader's or writer's message.
// `unwritable`: the project in memory holds a value the writer can't express (a float that
// isn't finite), found when the written text did not read back; the file was left alone.
struct Json {
  std::filesystem::path path{};
  std::string source{};
  bool unwritable = false;
  bool operator==(const Json&) const = default;
};

// The document's "schema_version" is newer than this program reads.
struct TooNew {
  std::uint32_t format = 0;
  bool operator==(const TooNew&) const = default;
};

// `path` is the package folder whose document was rewritten since it was read here.
struct Changed {
  std::filesystem::path path{};
  bool operator==(const Changed&) const = default;
};

}  // namespace error

using PackageErrorBase = std::variant<error::Io, error::Json, error::TooNew, error::Changed>;

struct PackageError : PackageErrorBase {
  using PackageErrorBase::PackageErrorBase;

  static PackageError io(std::filesystem::path path, std::error_code source) {
    return error::Io{std::move(path), source};
  }
  static PackageError json(std::filesystem::path path, std::string source) {
    return error::Json{std::move(path), std::move(source)};
  }
  static PackageError unwritable(std::filesystem::path path, std::string source) {
    return error::Json{std::move(path), std::move(source), true};
  }

  template <class A>
  const A* as() const {
    return std::get_if<A>(static_cast<const PackageErrorBase*>(this));
  }

  // The one-line text people read.
  std::string message() const;

  friend bool operator==(const PackageError& a, const PackageError& b) {
    return static_cast<const PackageErrorBase&>(a) == static_cast<const PackageErrorBase&>(b);
  }
};

}  // namespace qm_library::package
