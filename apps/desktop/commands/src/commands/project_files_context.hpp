// What the bodies of saved shots and posters, and the media panel's questions, reach: the open
// project, the files the pages may load, the settings (the asset library's place), and the call.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::state {
class AppState;
}
namespace qm_desktop::web {
class AssetScope;
}
namespace qm_desktop::settings {
class Settings;
}

namespace qm_desktop::commands {

struct ProjectFilesContext : CallArgs {
  state::AppState& state;
  web::AssetScope& assets;
  settings::Settings& settings;
  static ProjectFilesContext from(Context& c);
};

}  // namespace qm_desktop::commands
