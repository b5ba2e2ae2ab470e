// A record held behind an owning pointer, with value semantics: copies are deep and equality
// compares the held values. Used where a record would otherwise contain itself, and to keep
// large, rarely set records out of line.
#pragma once

#include <memory>
#include <utility>

namespace qm_core::rec {

template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&& o) noexcept : p_(std::make_unique<T>(std::move(*o.p_))) {}
  Box& operator=(const Box& o) {
    if (this != &o) *p_ = *o.p_;
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    if (this != &o) *p_ = std::move(*o.p_);
    return *this;
  }
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  std::unique_ptr<T> p_;  // never null
};

}  // namespace qm_core::rec
