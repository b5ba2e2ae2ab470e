// A call's arguments, read by their camel-case keys into the forms the command list gives, in
// the list's order; the first that doesn't read ends the call with the bridge's text.
#pragma once

#include <cassert>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/ipc.hpp"
#include "lists/command_list.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_desktop::base {

class Args {
 public:
  // The rejection text when an argument is missing or of the wrong form.
  static std::expected<Args, std::string> read(const lists::CommandSpec& spec,
                                               const Payload& payload);

  Args(Args&& other) noexcept;
  Args& operator=(Args&&) = delete;
  Args(const Args&) = delete;
  ~Args();

  // The argument of that key, or null when it was not given; `T` must be its listed form.
  template <class T>
  const T* get(std::string_view key) const {
    const std::size_t i = index_of(key);
    assert(spec_->params[i].form == qm_core::rec::ops<T>());
    return static_cast<const T*>(values_[i]);
  }
  // For required arguments.
  template <class T>
  const T& at(std::string_view key) const {
    const T* v = get<T>(key);
    assert(v);
    return *v;
  }
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    if (const T* v = get<T>(key)) return *v;
    return std::nullopt;
  }

 private:
  explicit Args(const lists::CommandSpec& spec);
  std::size_t index_of(std::string_view key) const;

  const lists::CommandSpec* spec_;
  std::vector<void*> values_;
};

}  // namespace qm_desktop::base
