// The storage page's commands: how the cache is used, its place and moving it (one move at a
// time, on a thread "qm-cache-move" reporting "storage:cache-move"), pruning and clearing.
#pragma once

#include <cstdint>

#include "commands/bodies.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::commands {

// What the storage page's bodies reach: the host (state, settings, shell, preview, background
// jobs and events), and the call.
struct StorageContext : CallArgs {
  services::Host& host;
  static StorageContext from(Context& c);
};

Result storage_usage(StorageContext& c);
Result storage_cache_location(StorageContext& c);
Result storage_cache_move(StorageContext& c);
Result storage_cache_move_cancel(StorageContext& c);
Result storage_prune(StorageContext& c);
Result storage_clear(StorageContext& c);
Result media_remove_unused(StorageContext& c);
Result storage_restart(StorageContext& c);
// Mattes and subject cut-outs that no project names; answers the bytes freed.
Result storage_clear_mattes(StorageContext& c);
// Code-layer pictures that no project or saved preset names, and their cached copies.
Result storage_clear_pictures(StorageContext& c);
// Every downloaded model file.
Result storage_clear_models(StorageContext& c);

// The mattes and subject cut-outs that no project names, deleted; answers the bytes freed.
std::uint64_t clear_unused_mattes(services::Host& host);
// One pruning pass over the cache: code renders no project uses by their own rule (a day, 2 GB),
// unused mattes, then what "storage.proxyAge" finds too old, then the oldest until
// "storage.limit" holds, never the open project's media or renders. Answers the bytes freed.
std::uint64_t prune_cache(services::Host& host);
// From start-up: a pass at once and then every six hours, on the thread "qm-cache-cleanup",
// until the program ends.
void start_cache_cleanup(services::Host& host);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_STORAGE_BODIES                                                                \
  {"media_remove_unused",                                                                        \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_remove_unused>},           \
      {"storage_cache_location",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_cache_location>},    \
      {"storage_cache_move",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_cache_move>},        \
      {"storage_cache_move_cancel",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_cache_move_cancel>}, \
      {"storage_clear",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_clear>},             \
      {"storage_clear_mattes",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_clear_mattes>},      \
      {"storage_clear_models",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_clear_models>},      \
      {"storage_clear_pictures",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_clear_pictures>},    \
      {"storage_prune",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_prune>},             \
      {"storage_restart",                                                                        \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_restart>},           \
      {"storage_usage",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_usage>},
