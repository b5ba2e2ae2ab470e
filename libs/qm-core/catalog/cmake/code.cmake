# The code-layer catalogue: the pages in catalog/data/code packed into the program's bundle at build
# time (tools/catalogs/code/pack_code_catalog.py).
file(GLOB qm_code_catalog_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/code/*)
set(qm_code_bundle ${CMAKE_CURRENT_BINARY_DIR}/code_catalog/code.qmc)
add_custom_command(
  OUTPUT ${qm_code_bundle}
  COMMAND ${QM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/catalogs/code/pack_code_catalog.py
          ${CMAKE_CURRENT_SOURCE_DIR}/catalog/data/code ${qm_code_bundle}
  DEPENDS ${qm_code_catalog_files} ${PROJECT_SOURCE_DIR}/tools/catalogs/code/pack_code_catalog.py
  COMMENT "Packing the code-layer catalogue"
  VERBATIM)
add_custom_target(qm_code_catalog_bundle DEPENDS ${qm_code_bundle})
qm_embed(qm_core_catalog code_pages bundle ${qm_code_bundle})
add_dependencies(qm_core_catalog qm_code_catalog_bundle)
