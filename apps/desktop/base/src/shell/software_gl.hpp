// Whether this machine draws GL on the CPU, which decides how the program's own pages are drawn:
// without a GPU, WebKit's compositing runs on Mesa's software rasteriser and costs tens of
// milliseconds a frame whatever changed, while drawing without it keeps to the display's rate.
#pragma once

#include <filesystem>

namespace qm_desktop::shell {

// True when `device_folder` (the kernel's /dev/dri) holds no render node ("renderD128" and so
// on), or when `always_software` says software GL was asked for.
bool software_gl_only(const std::filesystem::path& device_folder, bool always_software);

// A yes-or-no environment variable as Mesa reads LIBGL_ALWAYS_SOFTWARE: unset, empty, "0", "n",
// "no", "f" and "false" (any case) are no; any other value is yes.
bool variable_says_yes(const char* value);

}  // namespace qm_desktop::shell
