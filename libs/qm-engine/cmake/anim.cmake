# Animated GIF pictures are written with giflib (the palette is our own).
pkg_check_modules(QM_GIF REQUIRED IMPORTED_TARGET libgif)
target_link_libraries(qm_engine_base PRIVATE PkgConfig::QM_GIF)
# The tests read animated WebP files back through libwebp's own animation decoder, which shows each
# frame over what the frames before it left. The test program is made after the area steps, so the
# link is added once the folder is read.
function(qm_engine_anim_test_links)
  if(TARGET qm_engine_tests)
    target_link_libraries(qm_engine_tests PRIVATE PkgConfig::QM_WEBP)
  endif()
endfunction()
cmake_language(DEFER CALL qm_engine_anim_test_links)
