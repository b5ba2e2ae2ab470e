# The built-in project templates, carried as JSON texts and read on first use.
set(qm_templates_dir ${CMAKE_CURRENT_LIST_DIR}/../data/templates)
qm_embed(
  qm_core_catalog
  templates
  ugc_talking_head
  ${qm_templates_dir}/ugc-talking-head.json
  saas_launch_30s
  ${qm_templates_dir}/saas-launch-30s.json
  explainer
  ${qm_templates_dir}/explainer.json)
