// The storage page's commands: how the cache is used, its place and moving it (one move at a
// time, on a thread "qm-cache-move" reporting "storage:cache-move"), pruning and clearing.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result storage_usage(Context& c);
Result storage_cache_location(Context& c);
Result storage_cache_move(Context& c);
Result storage_cache_move_cancel(Context& c);
Result storage_prune(Context& c);
Result storage_clear(Context& c);
Result media_remove_unused(Context& c);
Result storage_restart(Context& c);
// Mattes and subject cut-outs that no project names; answers the bytes freed.
Result storage_clear_mattes(Context& c);
// Code-layer pictures that no project or saved preset names, and their cached copies.
Result storage_clear_pictures(Context& c);
// Every downloaded model file.
Result storage_clear_models(Context& c);

// The mattes and subject cut-outs that no project names, deleted; answers the bytes freed.
std::uint64_t clear_unused_mattes(app::App& app);
// One pruning pass over the cache: code renders no project uses by their own rule (a day, 2 GB),
// unused mattes, then what "storage.proxyAge" finds too old, then the oldest until
// "storage.limit" holds, never the open project's media or renders. Answers the bytes freed.
std::uint64_t prune_cache(app::App& app);
// From start-up: a pass at once and then every six hours, on the thread "qm-cache-cleanup",
// until the program ends.
void start_cache_cleanup(app::App& app);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_STORAGE_BODIES                                                        \
  {"media_remove_unused", &::qm_desktop::commands::media_remove_unused},                 \
      {"storage_cache_location", &::qm_desktop::commands::storage_cache_location},       \
      {"storage_cache_move", &::qm_desktop::commands::storage_cache_move},               \
      {"storage_cache_move_cancel", &::qm_desktop::commands::storage_cache_move_cancel}, \
      {"storage_clear", &::qm_desktop::commands::storage_clear},                         \
      {"storage_clear_mattes", &::qm_desktop::commands::storage_clear_mattes},           \
      {"storage_clear_models", &::qm_desktop::commands::storage_clear_models},           \
      {"storage_clear_pictures", &::qm_desktop::commands::storage_clear_pictures},       \
      {"storage_prune", &::qm_desktop::commands::storage_prune},                         \
      {"storage_restart", &::qm_desktop::commands::storage_restart},                     \
      {"storage_usage", &::qm_desktop::commands::storage_usage},
