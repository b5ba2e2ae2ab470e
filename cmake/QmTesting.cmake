# Test helpers shared by every library and program.

# Debian's interpreter first: python3-jsonschema is installed for it, and a
# python3 earlier on PATH (pyenv, venv) usually lacks the module.
if(EXISTS /usr/bin/python3)
  set(QM_PYTHON3 /usr/bin/python3 CACHE FILEPATH "Interpreter for the Python tests")
else()
  find_program(QM_PYTHON3 NAMES python3 REQUIRED)
endif()

execute_process(
  COMMAND "${QM_PYTHON3}" -c "import jsonschema"
  RESULT_VARIABLE _qm_jsonschema_missing
  OUTPUT_QUIET ERROR_QUIET)
if(_qm_jsonschema_missing)
  message(FATAL_ERROR
    "${QM_PYTHON3} cannot import jsonschema; run scripts/install-deps.sh")
endif()

# The test processes share one folder of compiled shaders (QM_GPU_CACHE_DIR), so each shader
# is compiled once per run rather than once per test process.
set(QM_TEST_GPU_CACHE_DIR "${CMAKE_BINARY_DIR}/test-gpu-cache")

# Tests of windows and pages run under a virtual X server of their own (scripts/with-xvfb.sh), so
# any number of them may run at once; each is counted as two of ctest's processors.
find_program(QM_XVFB Xvfb)
set(QM_WITH_XVFB "${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh")

# qm_add_python_test(<name> <script> [args...])
# Runs <script> with QM_PYTHON3 from the calling directory, so relative
# paths in <script> and [args...] resolve against the caller's sources.
# Generator expressions such as $<TARGET_FILE:tgt> work in [args...].
function(qm_add_python_test name script)
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME "${name}"
    COMMAND "${QM_PYTHON3}" "${script}" ${ARGN}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties("${name}" PROPERTIES
    ENVIRONMENT_MODIFICATION "QM_GPU_CACHE_DIR=set:${QM_TEST_GPU_CACHE_DIR}")
endfunction()

# qm_add_unit_tests(<library>)
# Builds <library>_tests from every tests/**/*.cpp next to the calling
# CMakeLists.txt and registers each gtest case with ctest as
# "<library>.<Suite>.<Case>". Does nothing while tests/ holds no sources;
# the glob is re-checked on every build, so the first file dropped in
# creates the executable.
function(qm_add_unit_tests lib)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(exe "${lib}_tests")
  add_executable(${exe} ${sources})
  # Tests may reach internal headers of the library under test.
  target_include_directories(${exe} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/src"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${exe} PRIVATE
    ${lib} qm_warnings GTest::gtest_main GTest::gmock)
  # Fixtures are found from the source tree, whatever the working folder of the run.
  target_compile_definitions(${exe} PRIVATE
    QM_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  gtest_discover_tests(${exe}
    TEST_PREFIX "${lib}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QM_GPU_CACHE_DIR=${QM_TEST_GPU_CACHE_DIR}")
endfunction()
