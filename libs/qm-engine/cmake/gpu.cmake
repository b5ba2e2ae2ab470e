# Built-in shaders: GLSL files in base/src/shaders/, embedded into the library at configure time
# (re-run when a file changes) and each linted by glslangValidator in CTest.
set(qm_shader_dir "${CMAKE_CURRENT_SOURCE_DIR}/base/src/shaders")
file(GLOB qm_shader_files CONFIGURE_DEPENDS "${qm_shader_dir}/*.glsl")
set(qm_shader_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/shader_files.cpp")
set(qm_shader_text "// Generated from base/src/shaders/*.glsl by cmake/gpu.cmake.\n")
string(APPEND qm_shader_text "#include \"shaders/shader_library.hpp\"\n\n")
string(APPEND qm_shader_text
       "namespace qm_engine::shaders {\n\nconst ShaderFile kShaderFiles[] = {\n")
foreach(file IN LISTS qm_shader_files)
  get_filename_component(name "${file}" NAME_WE)
  file(READ "${file}" body)
  set_property(
    DIRECTORY
    APPEND
    PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  string(APPEND qm_shader_text "    {\"${name}\", R\"qmglsl(${body})qmglsl\"},\n")
endforeach()
string(
  APPEND
  qm_shader_text
  "};\nconst std::size_t kShaderFileCount = std::size(kShaderFiles);\n\n}  // namespace qm_engine::shaders\n"
)
file(CONFIGURE OUTPUT "${qm_shader_cpp}" CONTENT "${qm_shader_text}" @ONLY)
target_sources(qm_engine_base PRIVATE "${qm_shader_cpp}")

# Their SPIR-V, compiled at build time by the engine's own compile (tools/spirv_bake.cpp) and linked
# into the library (base/src/gpu/baked_spirv.cpp looks it up), so that no process compiles a
# built-in shader at first use.
add_executable(
  qm_spirv_bake tools/spirv_bake.cpp base/src/gpu/spirv_compile.cpp base/src/gpu/disk_cache.cpp
                base/src/shaders/shader_library.cpp "${qm_shader_cpp}")
target_include_directories(qm_spirv_bake PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/base/src
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/base/include)
target_link_libraries(qm_spirv_bake PRIVATE qm_core_base qm_warnings fmt::fmt Threads::Threads
                                            ${qm_shaderc_libs})
set(qm_baked_spirv "${CMAKE_CURRENT_BINARY_DIR}/generated/baked_spirv.bin")
set(qm_baked_spirv_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/baked_spirv_data.cpp")
add_custom_command(
  OUTPUT "${qm_baked_spirv}" "${qm_baked_spirv_cpp}"
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:qm_spirv_bake>
          "${qm_baked_spirv}" "${qm_baked_spirv_cpp}"
  DEPENDS qm_spirv_bake
  COMMENT "Compiling the built-in shaders to SPIR-V")
set_source_files_properties("${qm_baked_spirv_cpp}" PROPERTIES OBJECT_DEPENDS "${qm_baked_spirv}")
target_sources(qm_engine_base PRIVATE "${qm_baked_spirv_cpp}")

find_program(QM_GLSLANG_VALIDATOR glslangValidator)
if(QM_GLSLANG_VALIDATOR)
  foreach(file IN LISTS qm_shader_files)
    get_filename_component(name "${file}" NAME_WE)
    file(STRINGS "${file}" entries_line REGEX "^// entries:")
    if(entries_line)
      qm_add_python_test(qm_engine.shader_lint.${name} tests/gpu/lint_shader.py
                         "${QM_GLSLANG_VALIDATOR}" "${qm_shader_dir}" "${name}")
    endif()
  endforeach()
endif()
