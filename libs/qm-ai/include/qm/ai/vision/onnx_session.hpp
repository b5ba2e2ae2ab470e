// ONNX Runtime sessions on the processor. The runtime is not a system package: its library is
// loaded at run time, once per process, from beside the program or the models folder's
// "linux-runtime" folder, and a missing library is answered with what was looked for and where.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::onnx {

struct Tensor {
  std::vector<std::int64_t> shape;
  std::vector<float> values;
};

// The file names tried for the runtime library, in order.
std::span<const std::string_view> runtime_library_names();
// Where the runtime library is looked for, in order: beside the program, then the models folder.
std::vector<std::filesystem::path> runtime_search_folders();
// Loads and starts the runtime once; the answer is its version text, or why it can't be used.
std::expected<std::string, vision::VisionError> runtime_version();

// Processors available to the program clamped to 2..8; 4 when unknown.
int session_thread_count();

class Session {
 public:
  static std::expected<Session, vision::VisionError> open(const std::filesystem::path& model,
                                                          int threads);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  // The name of the model's first input; none when it declares no input.
  const std::optional<std::string>& first_input_name() const;
  // Runs the model with one 32-bit float input and returns its first output.
  std::expected<Tensor, vision::VisionError> run(std::string_view input_name,
                                                 std::span<const std::int64_t> shape,
                                                 std::span<float> values);
  // The same, answering the named outputs in the order given (32-bit floats); a name the model
  // lacks fails with the runtime's text.
  std::expected<std::vector<Tensor>, vision::VisionError> run_outputs(
      std::string_view input_name, std::span<const std::int64_t> shape, std::span<float> values,
      std::span<const std::string> output_names);

 private:
  struct State;
  explicit Session(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_ai::onnx
