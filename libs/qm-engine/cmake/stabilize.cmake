# Stabilisation cache files are put in place with the library's POSIX file steps (temporary, fsync,
# rename), which live among qm_library's private sources.
set_source_files_properties(
  "${CMAKE_CURRENT_SOURCE_DIR}/base/src/stabilize/registry.cpp" TARGET_DIRECTORY qm_engine_base
  PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/libs/qm-library/src")
