# Flow chunk files are raw DEFLATE through zlib, written with the library's POSIX file steps (unique
# temporary, fsync, rename), which live among qm_library's private sources.
find_package(ZLIB REQUIRED)
target_link_libraries(qm_engine_base PRIVATE ZLIB::ZLIB)
set_source_files_properties(
  "${CMAKE_CURRENT_SOURCE_DIR}/base/src/flow/cache.cpp" TARGET_DIRECTORY qm_engine_base
  PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/libs/qm-library/src")
