# The built-in clip effects and transition effects: one definition a file in catalog/data/effects
# (made by tools/catalogs/effects/make_effects.py), packed into a bundle at build time; the test
# re-makes the files and compares them with the checked-in ones.
file(GLOB qm_effect_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/effects/*)
set(qm_effect_bundle ${CMAKE_CURRENT_BINARY_DIR}/effect_library/effects.qmc)
add_custom_command(
  OUTPUT ${qm_effect_bundle}
  COMMAND ${QM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/catalogs/code/pack_code_catalog.py
          ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/effects ${qm_effect_bundle}
  DEPENDS ${qm_effect_files} ${PROJECT_SOURCE_DIR}/tools/catalogs/code/pack_code_catalog.py
  COMMENT "Packing the built-in effects"
  VERBATIM)
add_custom_target(qm_effect_library_bundle DEPENDS ${qm_effect_bundle})
qm_embed(qm_core_catalog effect_library bundle ${qm_effect_bundle})
add_dependencies(qm_core_catalog qm_effect_library_bundle)

qm_add_python_test(
  qm_core.catalog.effects_remade ${PROJECT_SOURCE_DIR}/tools/catalogs/effects/make_effects.py
  --check ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/effects)
