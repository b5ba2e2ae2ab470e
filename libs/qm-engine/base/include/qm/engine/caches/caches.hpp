#pragma once

// The engine's caches in one owner: what frames keep between them (pictures and logs read from
// files, decoded animations and stills, open video readers, focus paths, rasterised masks,
// baked looks, level tracks, decoded sound files and room tone loops). A renderer or an
// export's sound owns one and binds it to the thread that builds and draws its frames (or
// mixes its sound), so two renderers in one process share none of it and a test can start from
// an empty one. Code that runs with none bound uses the process's own.
//
// A cache fed by threads of its own keeps them in it: they write to the owner that started them
// (never to whatever is bound to their thread), and the owner's end stops and joins them.
//
// Left process-wide on purpose: the GPU device and its compiled shaders, the font database,
// and the optical-flow worker, each of which stands for one thing the machine has once; the
// stabilisation memory, which its analysis threads and the window share; the built-in sounds,
// made from fixed recipes and the same for every owner.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace qm_engine::caches {

class Caches {
 public:
  Caches() = default;
  Caches(const Caches&) = delete;
  Caches& operator=(const Caches&) = delete;

  // The cache of type T, made empty on first use; the same object for the owner's life.
  template <class T>
  T& get() {
    const std::scoped_lock lock(mutex_);
    auto& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  // How many caches have been made in this owner.
  std::size_t made() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

// The owner bound to this thread, else the process's own.
Caches& current();
// The owner bound to this thread; none when the thread has none (it uses the process's own).
Caches* bound_owner();

// Binds an owner to this thread for the scope's life (the previous one comes back after).
class Bound {
 public:
  explicit Bound(Caches& caches);
  ~Bound();
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

 private:
  Caches* previous_;
};

}  // namespace qm_engine::caches
