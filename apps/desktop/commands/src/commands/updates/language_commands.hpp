// Language packs from the window: the packs the index offers and those installed, an installed
// pack's texts, installing one with its progress ("language:progress") and removing one. Each
// command opens the store afresh; the store's failures come back as "language.unavailable".
#pragma once

#include <cstddef>
#include <string_view>

#include "commands/updates/updates_context.hpp"
#include "qm/languages/language_packs.hpp"

namespace qm_desktop::commands {

Result language_list(UpdatesContext& c);
Result language_load(UpdatesContext& c);
Result language_install(UpdatesContext& c);
Result language_remove(UpdatesContext& c);

// The store of this program: "languages" in the data folder, the index location, the key built
// into the program and this version.
qm_languages::LanguagePacks language_store_open();

// "language.unavailable" carrying the store error's text.
base::AppError language_error_reply(const qm_languages::LanguageError& error);

// The commands' work on a given store; `report` hears the install's (done, total) pairs. Installs
// and removals hold one lock for the whole program.
Result list_languages(const qm_languages::LanguagePacks& store, bool force);
Result load_language(const qm_languages::LanguagePacks& store, std::string_view locale);
Result install_language(const qm_languages::LanguagePacks& store, std::string_view locale,
                        const qm_languages::LanguageProgress& report);
Result remove_language(const qm_languages::LanguagePacks& store, std::string_view locale);
// Installs and removals waiting for the one under way to end (tests).
std::size_t language_changes_waiting();

}  // namespace qm_desktop::commands

#define QM_DESKTOP_LANGUAGE_BODIES                                                   \
  {"language_install",                                                               \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::language_install>},  \
      {"language_list",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::language_list>}, \
      {"language_load",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::language_load>}, \
      {"language_remove",                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::language_remove>},
