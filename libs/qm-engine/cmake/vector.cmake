# A letter's overlapping contours are joined with Clipper's polygon union.
pkg_check_modules(QM_POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
target_link_libraries(qm_engine_export PRIVATE PkgConfig::QM_POLYCLIPPING)

# The vector export's tests render its Lottie files with rlottie, an outside player, and compare the
# frames with the engine's own. The test program is made after the area steps, so the link is added
# once the folder is read.
function(qm_engine_vector_test_links)
  if(TARGET qm_engine_tests)
    pkg_check_modules(QM_RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
    target_link_libraries(qm_engine_tests PRIVATE PkgConfig::QM_RLOTTIE)
  endif()
endfunction()
cmake_language(DEFER CALL qm_engine_vector_test_links)
