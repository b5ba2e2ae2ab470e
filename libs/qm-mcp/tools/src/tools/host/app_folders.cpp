/*
 * Works out the home, data, cache and video folders from environment variables at each call,
 * creating none of them.
 */
#include "qm/mcp/tools/app_folders.hpp"

#include <cstdlib>

namespace qm_mcp {

namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return {};
  std::filesystem::path p(v);
  // A relative value counts as unset, so the caller falls back to its folder under home.
  return p.is_absolute() ? p : std::filesystem::path{};
}

}  // namespace

std::filesystem::path home_dir() {
  // HOME wins over USERPROFILE, and a variable set to nothing is passed over.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const char* u = std::getenv("USERPROFILE"); u && *u) return u;
  return {};
}

std::filesystem::path data_dir() {
  std::filesystem::path base = absolute_env("XDG_DATA_HOME");
  if (base.empty()) base = home_dir() / ".local" / "share";
  return base / "app.quillmont";
}

std::filesystem::path cache_dir() {
  std::filesystem::path base = absolute_env("XDG_CACHE_HOME");
  if (base.empty()) base = home_dir() / ".cache";
  return base / "app.quillmont";
}

std::filesystem::path videos_dir() {
  std::filesystem::path base = absolute_env("XDG_VIDEOS_DIR");
  if (base.empty()) base = home_dir() / "Videos";
  return base / "Quillmont";
}

std::filesystem::path library_root() {
  const char* lib = std::getenv("QM_MCP_LIBRARY");
  // Taken as given, relative or not, unlike the XDG variables.
  return lib && *lib ? std::filesystem::path(lib) : videos_dir();
}

}  // namespace qm_mcp
