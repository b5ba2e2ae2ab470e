# The built-in media catalogues are carried in the program; the files they name are made by the
# build (tools/assets) into Resources/ of the build tree, which the music folder falls back to.
qm_embed(qm_engine_base builtin_catalogues backgrounds
         ${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/data/backgrounds.json music
         ${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/data/music.json)
set(QM_BUILT_RESOURCES_DIR
    ${CMAKE_BINARY_DIR}/Resources
    CACHE INTERNAL "")
# The built-in containers' key is a setting kept beside them, not in the code: the build copies it
# into Resources/ and a package carries it there.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/data/asset.key
               ${QM_BUILT_RESOURCES_DIR}/asset.key COPYONLY)
set_property(
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/asset_store.cpp
  APPEND
  PROPERTY COMPILE_DEFINITIONS QM_BUILT_MUSIC_DIR="${QM_BUILT_RESOURCES_DIR}/music"
           QM_BUILT_ASSET_KEY="${QM_BUILT_RESOURCES_DIR}/asset.key")
# The software driver's shader cache the build fills (tools/assets), which a program's own empty one
# starts from.
set_property(
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/base/src/gpu/disk_cache.cpp
  APPEND
  PROPERTY COMPILE_DEFINITIONS QM_BUILT_GPU_SEED_DIR="${QM_BUILT_RESOURCES_DIR}/gpu-seed")
set_property(
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/assets/asset_store_test.cpp
  APPEND
  PROPERTY COMPILE_DEFINITIONS QM_TEST_EMOJI_DIR="${CMAKE_BINARY_DIR}/emoji")
# The stand-in presenter: qm_stand_in_pack (tools/assets) draws the person's frames and matte,
# ffmpeg encodes each as H.264 in MP4 (one thread and no version tags, so a build makes the same
# bytes every time), and the engine carries both videos.
find_program(QM_FFMPEG ffmpeg REQUIRED)
set(qm_stand_in_dir ${CMAKE_CURRENT_BINARY_DIR}/stand_in)
set(qm_stand_in_h264
    -c:v
    libx264
    -preset
    veryslow
    -crf
    26
    -g
    8
    -pix_fmt
    yuv420p
    -threads
    1
    -an
    -fflags
    +bitexact
    -flags:v
    +bitexact
    -map_metadata
    -1
    -movflags
    +faststart)
add_custom_command(
  OUTPUT ${qm_stand_in_dir}/person.mp4 ${qm_stand_in_dir}/person.matte.mp4
  COMMAND qm_stand_in_pack ${qm_stand_in_dir}/frames
  COMMAND
    ${QM_FFMPEG} -nostdin -y -loglevel error -framerate 2 -i
    ${qm_stand_in_dir}/frames/person-%02d.png ${qm_stand_in_h264} ${qm_stand_in_dir}/person.mp4
  COMMAND
    ${QM_FFMPEG} -nostdin -y -loglevel error -framerate 2 -i
    ${qm_stand_in_dir}/frames/matte-%02d.png ${qm_stand_in_h264} ${qm_stand_in_dir}/person.matte.mp4
  DEPENDS qm_stand_in_pack
  COMMENT "Making the stand-in presenter"
  VERBATIM)
qm_embed(qm_engine_base stand_in person ${qm_stand_in_dir}/person.mp4 person_matte
         ${qm_stand_in_dir}/person.matte.mp4)
# Writing the stand-in files whole uses the library's POSIX file helpers (private sources).
set_source_files_properties(
  "${CMAKE_CURRENT_SOURCE_DIR}/base/src/assets/stand_in.cpp" TARGET_DIRECTORY qm_engine_base
  PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/libs/qm-library/src")
