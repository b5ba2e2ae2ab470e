/*
 * Runs reference programs, makes scratch folders and builds text systems for the tests, and reads
 * a font's em size through FreeType and HarfBuzz. A text system without a given fonts folder gets
 * an empty one inside a new work folder. The folder reaches the engine through a process-wide
 * environment variable, so the latest call's value stays set.
 */
#include "text/text_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <atomic>
#include <cstdlib>

extern char** environ;

namespace qm_text_test {

std::optional<std::string> run_program(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  // The pointers borrow from `argv`, which outlives the spawn.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before reading, or `read` would never see the end of the
  // output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  // Reading to the end before waiting keeps a child with more output than the pipe holds from
  // blocking forever.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Must be called while a test is running, since the name comes from the current test's info. The
// process id and counter keep parallel runs and repeated calls apart.
std::filesystem::path work_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  static std::atomic<int> counter{0};
  std::string name = std::string("text-") + info->test_suite_name() + "-" + info->name() + "-" +
                     std::to_string(getpid()) + "-" + std::to_string(counter++);
  // Parameterized tests have slashes in their names, which would otherwise nest folders.
  for (char& c : name)
    if (c == '/') c = '_';
  const auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

qm_engine::text::TextSystem system_with_fonts(std::optional<std::filesystem::path> fonts) {
  if (!fonts) {
    fonts = work_dir() / "fonts";
    std::filesystem::create_directories(*fonts);
  }
  // Set before the system is created below.
  setenv("QUILLMONT_FONTS", fonts->c_str(), 1);
  return qm_engine::text::new_font_system();
}

// Gives 0 when the font can't be opened.
int units_per_em(const std::filesystem::path& font) {
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  int upem = 0;
  if (FT_New_Face(lib, font.c_str(), 0, &face) == 0) {
    // HarfBuzz's answer: FreeType reports 0 for bitmap-only fonts such as the colour emoji.
    hb_face_t* hb = hb_ft_face_create_referenced(face);
    upem = static_cast<int>(hb_face_get_upem(hb));
    hb_face_destroy(hb);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return upem;
}

void place_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace qm_text_test
