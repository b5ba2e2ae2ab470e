// One piece of B-roll from a text prompt: a still picture (OpenAI, Gemini, Stability AI) or a
// short clip (Higgsfield, a job that is submitted and then polled), saved in a folder under a
// name of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "qm/ai/cloud.hpp"
#include "qm/ai/keys.hpp"

namespace qm_ai::broll {

enum class BrollProvider : std::uint8_t { OpenAi = 0, Gemini = 1, Stability = 2, Higgsfield = 3 };

// A provider by the name the tool and the window use, with the key it needs.
struct NamedBrollProvider {
  std::string_view name;
  BrollProvider provider;
  keys::ProviderId key;
};
// All four in the order they are tried when none is named.
std::span<const NamedBrollProvider> broll_providers();

struct BrollRequest {
  std::string prompt;
  std::string aspect = "16:9";
  std::uint32_t seconds = 5;
  BrollProvider provider = BrollProvider::OpenAi;
};

struct BrollOptions {
  // The job's status word each time a clip is still being made.
  std::function<void(const std::string&)> on_status;
  const std::atomic<bool>* cancel = nullptr;
  std::chrono::milliseconds poll_every{5000};
  std::chrono::seconds give_up_after{900};
};

std::expected<std::filesystem::path, cloud::CloudError> generate_broll(
    const BrollRequest& request, const std::filesystem::path& folder,
    const BrollOptions& options = {});

}  // namespace qm_ai::broll
