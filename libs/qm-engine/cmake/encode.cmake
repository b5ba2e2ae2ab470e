# The writer's temporary-file-and-rename step uses the library's POSIX file helpers, which live
# among qm_library's private sources; only that one file sees them.
set_source_files_properties(
  "${CMAKE_CURRENT_SOURCE_DIR}/base/src/encode/pending_file.cpp" TARGET_DIRECTORY qm_engine_base
  PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/libs/qm-library/src")
