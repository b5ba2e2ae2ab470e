// An optional value held out of line: empty it costs one pointer, set it holds its value on the
// heap. It stands where a `std::optional` member would (the same operations, comparisons and
// conversions), so records can keep large, rarely set parts off their own size without their
// users changing. Copies are deep; a moved-from box is empty. The record engine reads and writes
// it exactly as it does a `std::optional` of the same value.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm_core::rec {

template <class T>
class OptionalBox;

namespace detail {
template <class T>
inline constexpr bool is_std_optional_v = false;
template <class T>
inline constexpr bool is_std_optional_v<std::optional<T>> = true;
template <class T>
inline constexpr bool is_optional_box_v = false;
template <class T>
inline constexpr bool is_optional_box_v<OptionalBox<T>> = true;
}  // namespace detail

template <class T>
class OptionalBox {
  // A value (or what makes one), as opposed to another box, an optional or none.
  template <class U>
  static constexpr bool value_like = !detail::is_optional_box_v<std::remove_cvref_t<U>> &&
                                     !detail::is_std_optional_v<std::remove_cvref_t<U>> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;

 public:
  using value_type = T;

  OptionalBox() noexcept = default;
  OptionalBox(std::nullopt_t) noexcept {}
  OptionalBox(const T& value) : p_(std::make_unique<T>(value)) {}
  OptionalBox(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
  template <class U>
    requires(value_like<U> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             std::is_constructible_v<T, U &&>)
  OptionalBox(U&& value) : p_(std::make_unique<T>(std::forward<U>(value))) {}
  template <class... A>
  explicit OptionalBox(std::in_place_t, A&&... args)
      : p_(std::make_unique<T>(std::forward<A>(args)...)) {}
  // Explicit, so that `a ? optional : box` has one common type (the optional).
  explicit OptionalBox(const std::optional<T>& o) : p_(o ? std::make_unique<T>(*o) : nullptr) {}
  explicit OptionalBox(std::optional<T>&& o)
      : p_(o ? std::make_unique<T>(std::move(*o)) : nullptr) {}

  OptionalBox(const OptionalBox& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  ~OptionalBox() = default;

  OptionalBox& operator=(const OptionalBox& o) {
    if (this == &o) return *this;
    if (!o.p_)
      p_.reset();
    else if (p_)
      *p_ = *o.p_;
    else
      p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  template <class U = T>
    requires(value_like<U> && std::is_constructible_v<T, U &&> && std::is_assignable_v<T&, U &&>)
  OptionalBox& operator=(U&& value) {
    if (p_)
      *p_ = std::forward<U>(value);
    else
      p_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }
  template <class O>
    requires std::is_same_v<std::remove_cvref_t<O>, std::optional<T>>
  OptionalBox& operator=(O&& o) {
    if (!o)
      p_.reset();
    else
      *this = std::forward<O>(o).value();
    return *this;
  }

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  T& operator*() & noexcept { return *p_; }
  const T& operator*() const& noexcept { return *p_; }
  T&& operator*() && noexcept { return std::move(*p_); }
  T* operator->() noexcept { return p_.get(); }
  const T* operator->() const noexcept { return p_.get(); }

  T& value() & { return p_ ? *p_ : throw std::bad_optional_access(); }
  const T& value() const& { return p_ ? *p_ : throw std::bad_optional_access(); }
  T&& value() && { return p_ ? std::move(*p_) : throw std::bad_optional_access(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return p_ ? std::move(*p_) : static_cast<T>(std::forward<U>(fallback));
  }

  template <class... A>
  T& emplace(A&&... args) {
    p_.reset();
    p_ = std::make_unique<T>(std::forward<A>(args)...);
    return *p_;
  }
  void reset() noexcept { p_.reset(); }
  void swap(OptionalBox& o) noexcept { p_.swap(o.p_); }

  // The held value as a `std::optional` (a copy), for code that takes one.
  operator std::optional<T>() const& { return p_ ? std::optional<T>(*p_) : std::nullopt; }
  operator std::optional<T>() && {
    return p_ ? std::optional<T>(std::move(*p_)) : std::optional<T>();
  }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const OptionalBox& a, std::nullopt_t) noexcept { return !a.p_; }
  friend bool operator==(const OptionalBox& a, const std::optional<T>& b) {
    if (!a.p_ || !b) return !a.p_ && !b;
    return *a.p_ == *b;
  }
  template <class U>
    requires value_like<U>
  friend bool operator==(const OptionalBox& a, const U& b) {
    return a.p_ && *a.p_ == b;
  }

 private:
  std::unique_ptr<T> p_;  // null: none
};

template <class T>
void swap(OptionalBox<T>& a, OptionalBox<T>& b) noexcept {
  a.swap(b);
}

}  // namespace qm_core::rec
