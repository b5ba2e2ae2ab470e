// The page module is found, checked and loaded on first use, and every way it can't be is a
// clear answer for the code layers while the program goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "qm/web/page_module.hpp"

namespace {

namespace fs = std::filesystem;

fs::path work_dir() {
  fs::path dir = fs::path(QM_TEST_WORK_DIR) / "page-loader";
  fs::create_directories(dir);
  return dir;
}

fs::path text_file() {
  fs::path file = work_dir() / "not-a-library.so";
  std::ofstream(file) << "not a library\n";
  return file;
}

TEST(PageModule, PlacesThatHoldNoUsableModuleAreEachNamedInTheAnswer) {
  struct Case {
    const char* what;
    fs::path place;
    std::string said;
  };
  const Case cases[] = {
      {"nothing there", work_dir() / "missing.so", "missing.so: no such file"},
      {"not a library", text_file(), "not-a-library.so"},
      {"no entry", QM_STAND_IN_WITHOUT_ENTRY, ": not a page module"},
      {"another build", QM_STAND_IN_OTHER_BUILD, ": made by another build (another build)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path places[] = {c.place};
    auto module = qm_web::load_page_module(places);
    ASSERT_FALSE(module);
    EXPECT_TRUE(
        module.error().starts_with("code layers can't be drawn: the web page module didn't load ("))
        << module.error();
    EXPECT_NE(module.error().find(c.place.string()), std::string::npos) << module.error();
    EXPECT_NE(module.error().find(c.said), std::string::npos) << module.error();
  }
  // Every place tried is named, in order, and an empty list says so.
  const fs::path two[] = {work_dir() / "first.so", QM_STAND_IN_OTHER_BUILD};
  auto both = qm_web::load_page_module(two);
  ASSERT_FALSE(both);
  EXPECT_LT(both.error().find("first.so: no such file"),
            both.error().find("made by another build"));
  auto none = qm_web::load_page_module({});
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("no place to look"), std::string::npos);
}

TEST(PageModule, TheBuiltModuleLoadsIntoTheProgramAfterPlacesWithout) {
  // Without a display the capture says so through the module: its table, its toolkit and the
  // engine's functions it takes from this program all answer.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const fs::path places[] = {work_dir() / "missing.so", QM_STAND_IN_OTHER_BUILD,
                             QM_WEB_MODULE_BUILT};
  auto module = qm_web::load_page_module(places);
  ASSERT_TRUE(module) << module.error();
  ASSERT_NE((*module)->unavailable, nullptr);
  EXPECT_EQ((*module)->unavailable(),
            "code layers need a display (Wayland or X11) to render on Linux");
  qm_core::logic::CodeRender job;  // no size
  auto rendered = (*module)->render(job, work_dir());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error(), "the layer has no size");
  // The site drawer through the same module says why before anything is drawn, and refuses.
  const auto sites = qm_web::module_site_drawer({QM_WEB_MODULE_BUILT});
  EXPECT_EQ(sites.unavailable(), qm_web::k_no_display_text);
  auto drawn = sites.draw("https://example.com/", "http://127.0.0.1:9", "return 'x';");
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error(), qm_web::k_no_display_text);
}

TEST(PageModule, ARendererWithoutItsModuleAnswersWhyForEveryLayer) {
  auto renderer = qm_web::module_code_page_renderer({work_dir() / "gone.so"});
  const std::string why = "code layers can't be drawn: the web page module didn't load (" +
                          (work_dir() / "gone.so").string() + ": no such file)";
  EXPECT_EQ(renderer->unavailable(), why);
  EXPECT_EQ(qm_web::module_site_drawer({work_dir() / "gone.so"}).unavailable(), why);
  qm_core::logic::CodeRender job;
  job.width = job.height = 16;
  job.frames = 1;
  auto rendered = renderer->render(job, work_dir());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error(), why);
  EXPECT_EQ(renderer->unavailable(), why);
}

TEST(PageModule, TheModuleIsLookedForWhereItIsNamedElseBesideTheProgramThenInTheBuild) {
  setenv("QM_WEB_MODULE", "/somewhere/pages.so", 1);
  EXPECT_EQ(qm_web::page_module_places(), std::vector<fs::path>{"/somewhere/pages.so"});
  setenv("QM_WEB_MODULE", "", 1);
  const auto places = qm_web::page_module_places();
  unsetenv("QM_WEB_MODULE");
  EXPECT_EQ(places, qm_web::page_module_places());
  ASSERT_EQ(places.size(), 2u);
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(places[0], program.parent_path().parent_path() / "lib/quillmont/libqm_web_pages.so");
  EXPECT_EQ(places[1], fs::path(QM_WEB_MODULE_BUILT));
}

}  // namespace
