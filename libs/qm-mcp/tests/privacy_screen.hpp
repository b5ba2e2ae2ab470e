// The screen recording the privacy tests read: 4 s of a 640 × 360 white screen at 8 frames a
// second, drawn by ffmpeg in DejaVu Sans 30 px: "Write to anna.berg@example.com" at (30, 60)
// from the start and "Card 4111 1111 1111 1111" at (30, 200) from 2 s on.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace privacy_screen {

inline bool make_screen_recording(const std::filesystem::path& file) {
  const std::string font =
      "fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fontsize=30:fontcolor=black";
  const std::string filter =
      "drawtext=" + font + ":x=30:y=60:text='Write to anna.berg@example.com'," +
      "drawtext=" + font + ":x=30:y=200:text='Card 4111 1111 1111 1111':enable='gte(t,2)'";
  return std::system(
             ("ffmpeg -loglevel error -y -f lavfi -i color=c=white:s=640x360:r=8:d=4 -vf \"" +
              filter + "\" -c:v ffv1 " + file.string())
                 .c_str()) == 0;
}

}  // namespace privacy_screen
