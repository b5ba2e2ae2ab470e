// Loading the page capture module on the first code layer a program draws.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "qm/web/page_module.hpp"

namespace qm_web {

namespace fs = std::filesystem;

// The text is fixed when this file is compiled, and `load_page_module` compares it with the one in
// a module's table.
const char* page_module_build() { return QM_WEB_MODULE_BUILD; }

std::vector<fs::path> page_module_places() {
  // An empty QM_WEB_MODULE counts as unset, so the usual places are still searched.
  if (const char* named = std::getenv("QM_WEB_MODULE"); named && *named) return {fs::path(named)};
  std::vector<fs::path> places;
  std::error_code ec;
  // The link gives the running program's own path, whatever the working directory: /opt/x/bin/tool
  // leads to /opt/x/lib/quillmont/. If it can't be read, only the build tree's place is left.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    places.push_back(program.parent_path().parent_path() / "lib" / "quillmont" / page_module_file);
  places.emplace_back(QM_WEB_MODULE_BUILT);
  return places;
}

std::expected<const PageModule*, std::string> load_page_module(std::span<const fs::path> places) {
  std::string tried;
  for (const fs::path& place : places) {
    std::error_code ec;
    // The overload with `ec` doesn't throw: a place that can't be examined is noted like a missing
    // one and the search goes on.
    if (!fs::exists(place, ec)) {
      tried += "; " + place.string() + ": no such file";
      continue;
    }
    // Loaded once and never closed: the toolkit's threads and types outlive any unloading.
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      tried += "; " + std::string(why ? why : place.c_str());
      continue;
    }
    using Entry = const PageModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "qm_web_page_module_v1"));
    const PageModule* module = entry ? entry() : nullptr;
    // The size is compared before any other field is read, since a table of another size may lay
    // them out differently. `start` and `draw_site` may be null here, so their callers test them.
    if (!module || module->size != sizeof(PageModule) || !module->build || !module->unavailable ||
        !module->render) {
      tried += "; " + place.string() + ": not a page module";
      continue;
    }
    // The two texts live in different binaries, so their characters are compared, not their
    // addresses.
    if (std::strcmp(module->build, page_module_build()) != 0) {
      tried += "; " + place.string() + ": made by another build (" + module->build + ")";
      continue;
    }
    return module;
  }
  // Each entry begins with "; ", this one too, so `substr(2)` below can always drop the first
  // separator.
  if (tried.empty()) tried = "; no place to look";
  return std::unexpected("code layers can't be drawn: the web page module didn't load (" +
                         tried.substr(2) + ")");
}

namespace {

class ModuleCodePages final : public qm_engine::code::CodePageRenderer {
 public:
  explicit ModuleCodePages(std::vector<fs::path> places) : places_(std::move(places)) {}

  std::optional<std::string> unavailable() const override {
    auto module = loaded();
    if (!module) return module.error();
    return (*module)->unavailable();
  }

  std::expected<void, std::string> render(const qm_core::logic::CodeRender& job,
                                          const fs::path& folder) override {
    auto module = loaded();
    if (!module) return std::unexpected(module.error());
    return (*module)->render(job, folder);
  }

  std::function<void(std::string)> start(const qm_core::logic::CodeRender& job,
                                         const fs::path& folder,
                                         std::shared_ptr<qm_engine::code::LiveFrames> frames,
                                         RenderDone done) override {
    auto module = loaded();
    // An empty function means nothing was started; `done` is not called in that case.
    if (!module || !(*module)->start) return {};
    return (*module)->start(job, folder, std::move(frames), std::move(done));
  }

 private:
  const std::expected<const PageModule*, std::string>& loaded() const {
    // Threads that arrive during the load wait for it. A failure is kept like a success, so later
    // calls give the same reason without searching again.
    std::call_once(once_, [this] { module_ = load_page_module(places_); });
    return module_;
  }

  std::vector<fs::path> places_;
  mutable std::once_flag once_;
  // The empty error is only a placeholder: `loaded()` replaces it before anyone reads it.
  mutable std::expected<const PageModule*, std::string> module_ = std::unexpected(std::string());
};

}  // namespace

std::shared_ptr<qm_engine::code::CodePageRenderer> module_code_page_renderer(
    std::vector<fs::path> places) {
  return std::make_shared<ModuleCodePages>(std::move(places));
}

SiteDrawer module_site_drawer(std::vector<fs::path> places) {
  struct Loaded {
    std::vector<fs::path> places;
    std::once_flag once;
    std::expected<const PageModule*, std::string> module = std::unexpected(std::string());
    const std::expected<const PageModule*, std::string>& get() {
      std::call_once(once, [this] { module = load_page_module(places); });
      return module;
    }
  };
  // Both functions below share this state, so whichever is called first loads the module for the
  // other. A `std::once_flag` can't be copied, while `std::function` needs copyable captures,
  // hence the pointer.
  auto loaded = std::make_shared<Loaded>();
  loaded->places = std::move(places);
  return {[loaded]() -> std::optional<std::string> {
            const auto& module = loaded->get();
            if (!module) return module.error();
            if (!(*module)->draw_site) return "the web page module can't draw web pages";
            // The module's own reason speaks of code layers, so site callers get the text for web
            // pages instead.
            if ((*module)->unavailable()) return std::string(k_no_display_text);
            return std::nullopt;
          },
          [loaded](const std::string& url, const std::string& proxy,
                   const std::string& script) -> std::expected<std::string, std::string> {
            const auto& module = loaded->get();
            if (!module) return std::unexpected(module.error());
            if (!(*module)->draw_site)
              return std::unexpected(std::string("the web page module can't draw web pages"));
            // Fields not set here keep their defaults: 1280 by 800, 45 seconds, 1024 MB and no
            // picture.
            SitePage page;
            page.url = url;
            page.proxy = proxy;
            page.script = script;
            return (*module)->draw_site(page);
          }};
}

void install_code_page_module() {
  // The places are worked out now, so a later change to QM_WEB_MODULE has no effect on this
  // renderer; the module itself is opened on first use.
  qm_engine::code::set_code_page_renderer(module_code_page_renderer(page_module_places()));
}

}  // namespace qm_web
