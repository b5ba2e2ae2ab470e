# The live preview's sound goes to ALSA.
pkg_check_modules(QM_ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(qm_engine_export PRIVATE PkgConfig::QM_ALSA)
