/*
 * Loads ONNX Runtime while the program runs and uses it to run models on the CPU. The first call
 * that needs the runtime searches the folders, opens the library, binds its function table and
 * creates one environment, which all sessions then share. Session::open loads a model and
 * remembers its first input and output names; run and run_outputs wrap the caller's floats as a
 * tensor, run the model and copy the results out. Each runtime call hands back a status, null on
 * success, which is turned into an error text and released.
 */
#include "qm/ai/vision/onnx_session.hpp"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <thread>

#include "qm/ai/vision/models.hpp"
#include "qm/core/folders.hpp"
#include "vision/ort_table.hpp"

namespace qm_ai::onnx {

namespace {

// Tried in this order in each folder, the exact version first. The second name is also the one
// used to look beside the program and in the error text.
constexpr std::array<std::string_view, 3> library_names{"libonnxruntime.so.1.31.1",
                                                        "libonnxruntime.so.1", "libonnxruntime.so"};

struct Runtime {
  ort::Functions fn;
  ort::Env* env = nullptr;
  std::string version;
};

// Takes over the status: the text belongs to it and must be copied before the release, and the
// status can't be used afterwards.
std::string status_text(const ort::Functions& fn, ort::Status* status) {
  std::string text = fn.error_message(status);
  fn.release_status(status);
  return text;
}

std::expected<Runtime*, vision::VisionError> start_runtime() {
  static std::mutex lock;
  // Only a started runtime is kept: a library installed later is found by the next job.
  static Runtime* started = nullptr;
  // Held during the whole start, so two threads can't both load the library or create an
  // environment.
  std::scoped_lock hold(lock);
  if (started != nullptr) return started;

  std::vector<std::string> tried;
  void* handle = nullptr;
  for (const auto& folder : runtime_search_folders()) {
    for (auto name : library_names) {
      auto path = folder / name;
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) continue;
      // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
      // run; RTLD_LOCAL keeps its symbols from other libraries.
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle != nullptr) break;
      // dlerror describes only the latest failure, so it is read at once. The search then goes on
      // with the next name.
      tried.push_back(fmt::format("{} ({})", path.string(), dlerror()));
    }
    if (handle != nullptr) break;
    tried.push_back(folder.string());
  }
  if (handle == nullptr) {
    return std::unexpected(
        vision::message(fmt::format("ONNX Runtime isn't installed: {} was not found in {}",
                                    library_names[1], fmt::join(tried, ", "))));
  }
  auto get_base = reinterpret_cast<const ort::ApiBase* (*)(void)>(dlsym(handle, "OrtGetApiBase"));
  if (get_base == nullptr) {
    dlclose(handle);
    return std::unexpected(vision::message("the ONNX Runtime library has no OrtGetApiBase"));
  }
  const ort::ApiBase* base = get_base();
  // The runtime answers null when it doesn't know the version asked for, which means that the
  // library is older than our table.
  auto* table = static_cast<ort::Api>(const_cast<void*>(base->get_api(ort::api_version)));
  if (table == nullptr) {
    // The version string lives inside the library, so the text must be built before dlclose.
    auto text = fmt::format("ONNX Runtime {} is too old; version 1.14 or newer is needed",
                            base->get_version_string());
    dlclose(handle);
    return std::unexpected(vision::message(text));
  }
  auto runtime =
      std::make_unique<Runtime>(Runtime{ort::bind(table), nullptr, base->get_version_string()});
  if (auto* status = runtime->fn.create_env(ort::logging_warning, "quillmont", &runtime->env))
    return std::unexpected(vision::message(status_text(runtime->fn, status)));
  started = runtime.release();  // lives for the process, as the library does
  return started;
}

}  // namespace

std::span<const std::string_view> runtime_library_names() { return library_names; }

std::vector<std::filesystem::path> runtime_search_folders() {
  // The order matters: a library shipped beside the program wins over one in the models folder.
  std::vector<std::filesystem::path> folders;
  if (auto beside = qm_core::folders::program_resource_path(library_names[1]))
    folders.push_back(beside->parent_path());
  folders.push_back(models_dir() / "linux-runtime");
  return folders;
}

// Asking for the version starts the runtime if it isn't running yet, so this can fail in the same
// ways as opening a session.
std::expected<std::string, vision::VisionError> runtime_version() {
  auto runtime = start_runtime();
  if (!runtime) return std::unexpected(runtime.error());
  return (*runtime)->version;
}

// Counts the processors this process may run on, not those of the machine. One gives 2 threads, 6
// give 6, 32 give 8, and a failed query gives 4.
int session_thread_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
  if (count <= 0) return 4;
  return std::clamp(count, 2, 8);
}

// The runtime is borrowed and must be set before the other handles, since the destructor releases
// them through it. The null checks let open drop a half-built state on any early return.
struct Session::State {
  Runtime* runtime = nullptr;
  ort::Session* session = nullptr;
  ort::MemoryInfo* memory = nullptr;
  std::string output_name;
  std::optional<std::string> input_name;
  ~State() {
    if (memory != nullptr) runtime->fn.release_memory_info(memory);
    if (session != nullptr) runtime->fn.release_session(session);
  }
};

Session::Session(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because deleting it through the unique_ptr needs its
// full definition.
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

std::expected<Session, vision::VisionError> Session::open(const std::filesystem::path& model,
                                                          int threads) {
  auto runtime = start_runtime();
  if (!runtime) return std::unexpected(runtime.error());
  const auto& fn = (*runtime)->fn;
  auto fail = [&](ort::Status* status) {
    return std::unexpected(vision::message(status_text(fn, status)));
  };

  ort::SessionOptions* options = nullptr;
  if (auto* s = fn.create_session_options(&options)) return fail(s);
  // Options are needed only while the session is created; this releases them on every way out.
  std::unique_ptr<ort::SessionOptions, void (*)(ort::SessionOptions*)> hold_options(
      options, fn.release_session_options);
  // The given threads share the work inside one operator, while operators themselves run one after
  // another.
  if (auto* s = fn.set_intra_threads(options, threads)) return fail(s);
  if (auto* s = fn.set_inter_threads(options, 1)) return fail(s);

  auto state = std::make_unique<State>();
  state->runtime = *runtime;
  if (auto* s = fn.create_session((*runtime)->env, model.c_str(), options, &state->session))
    return fail(s);
  if (auto* s =
          fn.create_cpu_memory_info(ort::allocator_arena, ort::mem_type_default, &state->memory))
    return fail(s);
  std::size_t outputs = 0;
  if (auto* s = fn.session_output_count(state->session, &outputs)) return fail(s);
  // run always asks for output 0, so a model without one is refused here.
  if (outputs == 0) return std::unexpected(vision::message("the model has no outputs"));
  ort::Allocator* allocator = nullptr;
  if (auto* s = fn.default_allocator(&allocator)) return fail(s);
  char* name = nullptr;
  if (auto* s = fn.session_output_name(state->session, 0, allocator, &name)) return fail(s);
  // The runtime allocated the name, so it is copied and then given back to the same allocator.
  state->output_name = name;
  if (auto* s = fn.allocator_free(allocator, name)) return fail(s);
  std::size_t inputs = 0;
  if (auto* s = fn.session_input_count(state->session, &inputs)) return fail(s);
  // A model without inputs is accepted and leaves input_name empty.
  if (inputs > 0) {
    if (auto* s = fn.session_input_name(state->session, 0, allocator, &name)) return fail(s);
    state->input_name = std::string(name);
    if (auto* s = fn.allocator_free(allocator, name)) return fail(s);
  }
  return Session(std::move(state));
}

const std::optional<std::string>& Session::first_input_name() const { return state_->input_name; }

std::expected<Tensor, vision::VisionError> Session::run(std::string_view input_name,
                                                        std::span<const std::int64_t> shape,
                                                        std::span<float> values) {
  // Only the first output is asked for, so a success holds exactly one tensor and front() is
  // valid.
  const std::string first[] = {state_->output_name};
  auto outputs = run_outputs(input_name, shape, values, first);
  if (!outputs) return std::unexpected(outputs.error());
  return std::move(outputs->front());
}

std::expected<std::vector<Tensor>, vision::VisionError> Session::run_outputs(
    std::string_view input_name, std::span<const std::int64_t> shape, std::span<float> values,
    std::span<const std::string> output_names) {
  const auto& fn = state_->runtime->fn;
  auto fail = [&](ort::Status* status) {
    return std::unexpected(vision::message(status_text(fn, status)));
  };
  ort::Value* input = nullptr;
  // The tensor points at the caller's floats without copying them, so they must stay in place
  // until the run ends. The shape must multiply out to no more than their number: 1 × 3 × 1024 ×
  // 1024 needs 3,145,728.
  if (auto* s = fn.create_tensor_with_data(state_->memory, values.data(), values.size_bytes(),
                                           shape.data(), shape.size(), ort::element_float, &input))
    return fail(s);
  std::unique_ptr<ort::Value, void (*)(ort::Value*)> hold_input(input, fn.release_value);
  // A string_view need not end in a zero byte, which the C interface requires.
  std::string in_name(input_name);
  const char* in_names[] = {in_name.c_str()};
  std::vector<const char*> out_names;
  for (const auto& name : output_names) out_names.push_back(name.c_str());
  // Null entries ask the runtime to allocate the outputs itself; they are then ours to release.
  std::vector<ort::Value*> outputs(output_names.size(), nullptr);
  const ort::Value* inputs[] = {input};
  if (auto* s = fn.run(state_->session, nullptr, in_names, inputs, 1, out_names.data(),
                       out_names.size(), outputs.data()))
    return fail(s);
  // All outputs are held before any is read, so a failure on one still releases the rest.
  std::vector<std::unique_ptr<ort::Value, void (*)(ort::Value*)>> hold_outputs;
  for (auto* output : outputs) hold_outputs.emplace_back(output, fn.release_value);

  std::vector<Tensor> results;
  for (auto* output : outputs) {
    ort::TensorInfo* info = nullptr;
    if (auto* s = fn.tensor_type_and_shape(output, &info)) return fail(s);
    std::unique_ptr<ort::TensorInfo, void (*)(ort::TensorInfo*)> hold_info(info,
                                                                           fn.release_tensor_info);
    std::size_t rank = 0;
    std::size_t count = 0;
    if (auto* s = fn.dimensions_count(info, &rank)) return fail(s);
    if (auto* s = fn.element_count(info, &count)) return fail(s);
    Tensor result;
    result.shape.resize(rank);
    // A scalar has rank 0: its shape stays empty and its element count is 1.
    if (rank > 0) {
      if (auto* s = fn.dimensions(info, result.shape.data(), rank)) return fail(s);
    }
    void* data = nullptr;
    if (auto* s = fn.tensor_data(output, &data)) return fail(s);
    // The values are read as 32-bit floats, so the outputs asked for must be of that type. They
    // are copied because the runtime's memory goes when hold_outputs does.
    const auto* floats = static_cast<const float*>(data);
    result.values.assign(floats, floats + count);
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace qm_ai::onnx
