# The carried fonts are read at run time from the npm packages that scripts/install-fonts.sh
# installs next to their lock file.
set_source_files_properties(
  "${CMAKE_CURRENT_SOURCE_DIR}/base/src/text/builtin_fonts.cpp"
  PROPERTIES COMPILE_DEFINITIONS "QM_CARRIED_FONTS_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}/fonts\"")
