/*
 * Keeps a fixed table of font files and loads whichever of them exist on disk into a FontDatabase.
 * The table also answers whether a family name is one of the carried ones, and that answer does
 * not depend on the disk. Loading and counting both resolve the table's relative paths against one
 * folder, which is chosen on first use and then kept for the life of the process. A missing file
 * is tolerated: it is skipped and counted, and loading goes on.
 */
#include "text/builtin_fonts.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace qm_engine::text {

namespace {

// One row stands for one font file, so a family with several weights or italics repeats its name
// across rows. The views point at string literals, which live as long as the program.
struct Carried {
  std::string_view family;
  // Must stay relative: joining a path that starts with a slash would discard the folder in front
  // of it.
  std::string_view file;  // under node_modules/@expo-google-fonts
};

constexpr Carried kCarried[] = {
    {"Archivo Black", "archivo-black/400Regular/ArchivoBlack_400Regular.ttf"},
    {"Anton", "anton/400Regular/Anton_400Regular.ttf"},
    {"Instrument Serif", "instrument-serif/400Regular/InstrumentSerif_400Regular.ttf"},
    {"Instrument Serif",
     "instrument-serif/400Regular_Italic/InstrumentSerif_400Regular_Italic.ttf"},
    {"Playfair Display", "playfair-display/400Regular/PlayfairDisplay_400Regular.ttf"},
    {"Playfair Display",
     "playfair-display/400Regular_Italic/PlayfairDisplay_400Regular_Italic.ttf"},
    {"Playfair Display", "playfair-display/500Medium/PlayfairDisplay_500Medium.ttf"},
    {"Playfair Display", "playfair-display/500Medium_Italic/PlayfairDisplay_500Medium_Italic.ttf"},
    {"Playfair Display", "playfair-display/600SemiBold/PlayfairDisplay_600SemiBold.ttf"},
    {"Playfair Display",
     "playfair-display/600SemiBold_Italic/PlayfairDisplay_600SemiBold_Italic.ttf"},
    {"Playfair Display", "playfair-display/700Bold/PlayfairDisplay_700Bold.ttf"},
    {"Playfair Display", "playfair-display/700Bold_Italic/PlayfairDisplay_700Bold_Italic.ttf"},
    {"Playfair Display", "playfair-display/800ExtraBold/PlayfairDisplay_800ExtraBold.ttf"},
    {"Playfair Display",
     "playfair-display/800ExtraBold_Italic/PlayfairDisplay_800ExtraBold_Italic.ttf"},
    {"Playfair Display", "playfair-display/900Black/PlayfairDisplay_900Black.ttf"},
    {"Playfair Display", "playfair-display/900Black_Italic/PlayfairDisplay_900Black_Italic.ttf"},
    {"JetBrains Mono", "jetbrains-mono/100Thin/JetBrainsMono_100Thin.ttf"},
    {"JetBrains Mono", "jetbrains-mono/200ExtraLight/JetBrainsMono_200ExtraLight.ttf"},
    {"JetBrains Mono", "jetbrains-mono/300Light/JetBrainsMono_300Light.ttf"},
    {"JetBrains Mono", "jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf"},
    {"JetBrains Mono", "jetbrains-mono/500Medium/JetBrainsMono_500Medium.ttf"},
    {"JetBrains Mono", "jetbrains-mono/600SemiBold/JetBrainsMono_600SemiBold.ttf"},
    {"JetBrains Mono", "jetbrains-mono/700Bold/JetBrainsMono_700Bold.ttf"},
    {"JetBrains Mono", "jetbrains-mono/800ExtraBold/JetBrainsMono_800ExtraBold.ttf"},
    {"Caveat", "caveat/400Regular/Caveat_400Regular.ttf"},
    {"Caveat", "caveat/500Medium/Caveat_500Medium.ttf"},
    {"Caveat", "caveat/600SemiBold/Caveat_600SemiBold.ttf"},
    {"Caveat", "caveat/700Bold/Caveat_700Bold.ttf"},
    {"Inter", "inter/100Thin/Inter_100Thin.ttf"},
    {"Inter", "inter/200ExtraLight/Inter_200ExtraLight.ttf"},
    {"Inter", "inter/300Light/Inter_300Light.ttf"},
    {"Inter", "inter/400Regular/Inter_400Regular.ttf"},
    {"Inter", "inter/500Medium/Inter_500Medium.ttf"},
    {"Inter", "inter/600SemiBold/Inter_600SemiBold.ttf"},
    {"Inter", "inter/700Bold/Inter_700Bold.ttf"},
    {"Inter", "inter/800ExtraBold/Inter_800ExtraBold.ttf"},
    {"Inter", "inter/900Black/Inter_900Black.ttf"},
};
// Adding or removing a row stops the build until this count is changed to match.
static_assert(std::size(kCarried) == 37);

}  // namespace

// The match is exact, including case and spaces, so "inter" is not found while "Inter" is. A true
// result does not mean the family's files are installed.
bool is_builtin_family(std::string_view family) {
  for (const Carried& c : kCarried)
    if (c.family == family) return true;
  return false;
}

std::filesystem::path carried_fonts_dir() {
  // An installed program keeps them in Resources/fonts beside its folder; a build reads them
  // from the packages in the source tree.
  static const std::filesystem::path dir = [] {
    // With an error code, a failed lookup leads to the source tree path instead of throwing.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      // Going up twice drops the program name and then its folder: /opt/x/bin/app gives
      // /opt/x/Resources/fonts.
      std::filesystem::path installed = program.parent_path().parent_path() / "Resources" / "fonts";
      if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return std::filesystem::path(QM_CARRIED_FONTS_DIR) / "node_modules" / "@expo-google-fonts";
  }();
  return dir;
}

// Looks at the disk on every call, so files added later to the chosen folder are counted. A path
// that cannot be examined counts as absent.
std::size_t carried_fonts_present() {
  std::size_t n = 0;
  std::error_code ec;
  for (const Carried& c : kCarried)
    n += std::filesystem::is_regular_file(carried_fonts_dir() / c.file, ec);
  return n;
}

void add_builtin_fonts(FontDatabase& db) {
  std::size_t missing = 0;
  for (const Carried& c : kCarried) {
    // The file is read in binary so that no byte is translated on the way in.
    std::ifstream in(carried_fonts_dir() / c.file, std::ios::binary);
    if (!in) {
      ++missing;
      continue;
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>((std::istreambuf_iterator<char>(in)),
                                                              std::istreambuf_iterator<char>());
    db.load_bytes(std::move(bytes));
  }
  // One summary line is printed after the loop, so a bare checkout does not log once per file. The
  // count covers files that could not be opened.
  if (missing > 0)
    std::fprintf(stderr,
                 "[text] %zu carried font files are not installed (scripts/install-fonts.sh); "
                 "their families fall back to the system's fonts\n",
                 missing);
}

}  // namespace qm_engine::text
