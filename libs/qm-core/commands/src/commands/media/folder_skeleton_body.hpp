// Command bodies of this module (see body.hpp): media import, the media folders and
// transcripts (folder_media_body.cpp); text masks and the picture rig (clip/skeleton_body.cpp).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/captions/transcript_set.hpp"
#include "qm/core/commands/clip/clip_set_mask.hpp"
#include "qm/core/commands/clip/skeleton.hpp"
#include "qm/core/commands/media/media_folders.hpp"
#include "qm/core/commands/media/media_import.hpp"

namespace qm_core::commands::media::media_import {
// Repeating an import with the same id and path succeeds and changes nothing.
Result run(const Project& project, const MediaImport& args);
}

namespace qm_core::commands::media::media_folders {
// Fails when the normalized path is already a folder.
Result run(const Project& project, const FolderCreate& args);
// Fails when the new path equals the old one, lies inside it or is already taken.
Result run(const Project& project, const FolderRename& args);
// `contents` decides whether the media inside are removed together with their clips or only lose
// their folder.
Result run(const Project& project, const FolderDelete& args);
// Without a folder the media end up in none. An unknown id fails the whole move.
Result run(const Project& project, const MediaMove& args);
}  // namespace qm_core::commands::media::media_folders

namespace qm_core::commands::captions::transcript_set {
Result run(const Project& project, const TranscriptSet& args);
}

namespace qm_core::commands::clip::clip_set_mask {
Result run(const Project& project, const ClipSetMask& args);
}

namespace qm_core::commands::clip::skeleton {
Result run(const Project& project, const ClipSetSkeleton& args);
Result run(const Project& project, const BonePose& args);
Result run(const Project& project, const BoneIk& args);
Result run(const Project& project, const SkeletonBind& args);
}  // namespace qm_core::commands::clip::skeleton
