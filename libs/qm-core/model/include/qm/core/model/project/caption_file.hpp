// The project's captions as a subtitle file's text: SubRip (.srt) or WebVTT (.vtt).
#pragma once

#include <string>

namespace qm_core::model::project {

struct Project;

enum class CaptionFileFormat { srt, vtt };

// One cue per caption clip with text, in start order (equal starts keep their stored order).
// Times are HH:MM:SS,mmm (SubRip) or HH:MM:SS.mmm (WebVTT), hours unwrapped and negative times
// 0. Blank lines inside a caption and captions with no visible text are left out, since a blank
// line ends a cue; WebVTT text escapes &, < and >. WebVTT text always starts "WEBVTT".
std::string caption_file_text(const Project& project, CaptionFileFormat format);

}  // namespace qm_core::model::project
