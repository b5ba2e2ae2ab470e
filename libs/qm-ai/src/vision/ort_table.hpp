// Our own minimal view of ONNX Runtime's C function table: the opaque handle types, the few
// constants we pass, and the positions of the functions we call. Positions are fixed by the
// runtime's stable C interface (new functions are only ever appended); the runtime check tests
// them against the real library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm_ai::onnx::ort {

// These types are only declared, so handles can be passed around but not looked into, and the
// compiler rejects one kind given for another. This Session is the runtime's raw handle, not the
// onnx::Session class that wraps it.
struct Status;
struct Env;
struct SessionOptions;
struct Session;
struct RunOptions;
struct Value;
struct MemoryInfo;
struct Allocator;
struct TensorInfo;

// Raising this shuts out older libraries, and the version named in start_runtime's error text must
// then change with it.
inline constexpr std::uint32_t api_version = 14;  // the oldest table with every function below
// These four must equal the enum values of the runtime's C header, as they cross the interface as
// plain ints.
inline constexpr int logging_warning = 2;
inline constexpr int allocator_arena = 1;
inline constexpr int mem_type_default = 0;
inline constexpr int element_float = 1;

// Read straight from the library's memory, so the order of the two members must match the C
// struct.
struct ApiBase {
  const void* (*get_api)(std::uint32_t version);
  const char* (*get_version_string)();
};

using Api = void* const*;

// The index counts pointers, not bytes: position 9 is 72 bytes in where pointers take 8. Neither
// the position nor the type is checked, so a wrong row in the list below would call some other
// function or pass it the wrong arguments.
template <class Fn>
Fn at(Api api, std::size_t index) {
  return reinterpret_cast<Fn>(api[index]);
}

// name, position, signature
#define QM_ORT_FUNCTIONS(X)                                                                        \
  X(error_message, 2, const char* (*)(const Status*))                                              \
  X(create_env, 3, Status* (*)(int, const char*, Env**))                                           \
  X(create_session, 7, Status* (*)(const Env*, const char*, const SessionOptions*, Session**))     \
  X(run, 9,                                                                                        \
    Status* (*)(Session*, const RunOptions*, const char* const*, const Value* const*, std::size_t, \
                const char* const*, std::size_t, Value**))                                         \
  X(create_session_options, 10, Status* (*)(SessionOptions**))                                     \
  X(set_intra_threads, 24, Status* (*)(SessionOptions*, int))                                      \
  X(set_inter_threads, 25, Status* (*)(SessionOptions*, int))                                      \
  X(session_input_count, 30, Status* (*)(const Session*, std::size_t*))                            \
  X(session_output_count, 31, Status* (*)(const Session*, std::size_t*))                           \
  X(session_input_name, 36, Status* (*)(const Session*, std::size_t, Allocator*, char**))          \
  X(session_output_name, 37, Status* (*)(const Session*, std::size_t, Allocator*, char**))         \
  X(create_tensor_with_data, 49,                                                                   \
    Status* (*)(const MemoryInfo*, void*, std::size_t, const std::int64_t*, std::size_t, int,      \
                Value**))                                                                          \
  X(tensor_data, 51, Status* (*)(Value*, void**))                                                  \
  X(dimensions_count, 61, Status* (*)(const TensorInfo*, std::size_t*))                            \
  X(dimensions, 62, Status* (*)(const TensorInfo*, std::int64_t*, std::size_t))                    \
  X(element_count, 64, Status* (*)(const TensorInfo*, std::size_t*))                               \
  X(tensor_type_and_shape, 65, Status* (*)(const Value*, TensorInfo**))                            \
  X(create_cpu_memory_info, 69, Status* (*)(int, int, MemoryInfo**))                               \
  X(allocator_free, 76, Status* (*)(Allocator*, void*))                                            \
  X(default_allocator, 78, Status* (*)(Allocator**))                                               \
  X(release_env, 92, void (*)(Env*))                                                               \
  X(release_status, 93, void (*)(Status*))                                                         \
  X(release_memory_info, 94, void (*)(MemoryInfo*))                                                \
  X(release_session, 95, void (*)(Session*))                                                       \
  X(release_value, 96, void (*)(Value*))                                                           \
  X(release_tensor_info, 99, void (*)(TensorInfo*))                                                \
  X(release_session_options, 100, void (*)(SessionOptions*))

// The list is expanded once here and once in bind, so a new function needs just one new row and
// can't be declared without being bound.
struct Functions {
// The alias is needed because a function pointer type can't simply be written in front of a
// member's name. The row for run gives the type run_fn and the member run.
#define QM_ORT_MEMBER(name, index, type) \
  using name##_fn = type;                \
  name##_fn name = nullptr;
  QM_ORT_FUNCTIONS(QM_ORT_MEMBER)
#undef QM_ORT_MEMBER
};

// The table must not be null; start_runtime checks that first. The pointers lead into the library,
// so the result is usable only while that stays loaded.
inline Functions bind(Api api) {
  Functions f;
// The row for run becomes f.run = at<Functions::run_fn>(api, 9). Commas inside a signature are
// within parentheses, so each row still counts as three arguments.
#define QM_ORT_BIND(name, index, type) f.name = at<Functions::name##_fn>(api, index);
  QM_ORT_FUNCTIONS(QM_ORT_BIND)
#undef QM_ORT_BIND
  return f;
}

}  // namespace qm_ai::onnx::ort
