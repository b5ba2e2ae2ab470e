// The page capture as a module of its own. WebKitGTK and GTK behind it are hundreds of libraries
// and a good hundred thousand symbols for the loader to bind, paid at every start of a program
// that links them; a program that draws pages only now and then (the tool server, the command
// line) links none of them and loads the module the first time a code layer's page is drawn.
//
// The module holds the capture and its toolkit; the engine's and the core's functions it calls
// are the program's own, which the program exports for it. It answers one table, the same build
// on both sides.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/engine/code/code_frames.hpp"
#include "qm/web/site_page.hpp"

namespace qm_web {

// What the module answers through its entry point, `qm_web_page_module_v1`.
struct PageModule {
  std::uint32_t size = sizeof(PageModule);  // the module's build's size of this table
  const char* build = nullptr;              // the build the module comes from (see below)
  std::optional<std::string> (*unavailable)() = nullptr;
  std::expected<void, std::string> (*render)(const qm_core::logic::CodeRender& job,
                                             const std::filesystem::path& folder) = nullptr;
  // `CodePageRenderer::start`.
  std::function<void(std::string)> (*start)(
      const qm_core::logic::CodeRender& job, const std::filesystem::path& folder,
      std::shared_ptr<qm_engine::code::LiveFrames> frames,
      qm_engine::code::CodePageRenderer::RenderDone done) = nullptr;
  // `draw_site` on the module's capture thread; `k_no_display_text` without a display.
  std::expected<std::string, std::string> (*draw_site)(const SitePage& page) = nullptr;
};

// The build a program and its module come from: version, compiler, build type and sanitizers.
// A module of another build is refused rather than trusted with this build's types.
const char* page_module_build();

// The module's file name, and where a program looks for it: QM_WEB_MODULE when set (that file
// alone), else beside the installed programs ("../lib/quillmont/" from the program's folder),
// then where this build tree made it.
inline constexpr const char* page_module_file = "libqm_web_pages.so";
std::vector<std::filesystem::path> page_module_places();

// Opens the first place that holds the module and checks its table; else why it can't be used,
// naming each place tried.
std::expected<const PageModule*, std::string> load_page_module(
    std::span<const std::filesystem::path> places);

// A code-page renderer that loads the module from `places` on first use (once; a module that
// can't be loaded leaves every code layer with the reason) and then draws through it.
std::shared_ptr<qm_engine::code::CodePageRenderer> module_code_page_renderer(
    std::vector<std::filesystem::path> places);

// A site drawer that loads the module from `places` on first use, as the renderer above does.
SiteDrawer module_site_drawer(std::vector<std::filesystem::path> places);

// Installs `module_code_page_renderer(page_module_places())` as the engine's code-page
// renderer: code layers' pages are drawn off screen once the module is loaded.
void install_code_page_module();

}  // namespace qm_web
