// The error of every front-end command is the core's AppError (qm/core/edit/app_error.hpp);
// these are its three makers under the names the desktop's bodies use, and the answer of a
// command whose work comes with a later build.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/app_error.hpp"

namespace qm_desktop::base {

using qm_core::edit::AppError;

inline AppError app_error_internal(std::string message) {
  return AppError::internal(std::move(message));
}
inline AppError app_error_coded(std::string code,
                                std::vector<std::pair<std::string, std::string>> params,
                                std::string message) {
  return AppError::coded(std::move(code), std::move(params), std::move(message));
}
inline AppError app_error_from_core(const qm_core::edit::CoreError& error) {
  return AppError::from_core(error);
}

// "app.notInThisBuild" with the command's name: "<name> isn't in this build yet".
inline AppError not_in_this_build(std::string_view command) {
  return app_error_coded("app.notInThisBuild", {{"command", std::string(command)}},
                         std::string(command) + " isn't in this build yet");
}

}  // namespace qm_desktop::base
