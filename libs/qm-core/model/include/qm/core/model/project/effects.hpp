// The project's effect definitions, each held by shared ownership: a copy of a project shares
// its definitions with the project it was copied from.
#pragma once

#include <memory>
#include <utility>

#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {

// A shared, read-only value. Copies share; equality compares the values (so a value holding a
// NaN is unequal even to a copy of itself).
template <class T>
class Shared {
 public:
  Shared() : p_(std::make_shared<T>()) {}
  Shared(T value) : p_(std::make_shared<T>(std::move(value))) {}

  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_.get(); }
  const T* get() const { return p_.get(); }
  long use_count() const { return p_.use_count(); }

  // A fresh value of its own, for a reader to fill; other holders keep what they share.
  T* fresh() {
    auto p = std::make_shared<T>();
    T* raw = p.get();
    p_ = std::move(p);
    return raw;
  }

  friend bool operator==(const Shared& a, const Shared& b) { return *a.p_ == *b.p_; }

 private:
  std::shared_ptr<const T> p_;  // never null
};

// A transition or clip effect definition of the project.
using ProjectEffect = transition_effect::TransitionEffect;

}  // namespace qm_core::model::project

namespace qm_core::rec {
// Transparent in every form, like a box.
template <class T>
struct Form<qm_core::model::project::Shared<T>> {
  using S = qm_core::model::project::Shared<T>;
  static const void* get(const void* p) { return static_cast<const S*>(p)->get(); }
  static void* emplace(void* p) { return static_cast<S*>(p)->fresh(); }
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<S>(Kind::Box);
    o.inner = ops<T>();
    o.get = &get;
    o.emplace = &emplace;
    return o;
  }
};
}  // namespace qm_core::rec
