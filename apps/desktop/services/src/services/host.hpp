// What the program's services reach of the program that holds them: its shell, its states and
// settings, the files its pages may load, its background jobs, its preview, its export queue and
// its events. The program's context (app::App) is the one host; a service holds it by this face
// only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "services/forward.hpp"

namespace qm_desktop::services {

class Host {
 public:
  virtual shell::Shell& shell() = 0;
  virtual state::AppState& state() = 0;
  virtual settings::Settings& settings() = 0;
  // The files the pages may load.
  virtual web::AssetScope& asset_scope() = 0;
  // Long work that runs on after the call that started it.
  virtual jobs::Jobs& background() = 0;
  virtual preview::PreviewSlot& preview() = 0;
  virtual exports::ExportQueue& exports() = 0;
  // An event to the pages of every window (or one); safe from any thread.
  virtual void emit(std::string_view name, const nlohmann::json& payload,
                    std::optional<std::string> label = std::nullopt) = 0;

 protected:
  Host() = default;
  Host(const Host&) = default;
  Host& operator=(const Host&) = default;
  ~Host() = default;
};

}  // namespace qm_desktop::services
