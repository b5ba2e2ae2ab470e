// The application's well-known folders. None of them is created here, and none fails: a missing
// environment falls back to the home folder's usual places.
#pragma once

#include <filesystem>

namespace qm_mcp {

// "app.quillmont" in the platform data folder ($XDG_DATA_HOME when absolute, else
// ~/.local/share).
std::filesystem::path data_dir();
// "app.quillmont" in the platform cache folder ($XDG_CACHE_HOME when absolute, else ~/.cache).
std::filesystem::path cache_dir();
// "Quillmont" in the user's videos folder ($XDG_VIDEOS_DIR when absolute, else ~/Videos).
std::filesystem::path videos_dir();
// The tool server's library root: $QM_MCP_LIBRARY when set, else `videos_dir`. Projects and the
// files the tools make for them live under it.
std::filesystem::path library_root();
// The home folder; empty when unknown.
std::filesystem::path home_dir();

}  // namespace qm_mcp
