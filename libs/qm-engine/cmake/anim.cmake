# Animated GIF pictures are written with giflib (the palette is our own).
pkg_check_modules(QM_GIF REQUIRED IMPORTED_TARGET libgif)
target_link_libraries(qm_engine_base PRIVATE PkgConfig::QM_GIF)
