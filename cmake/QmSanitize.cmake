# QM_SANITIZE=ON builds every target of the tree with AddressSanitizer and
# UndefinedBehaviorSanitizer, and undefined behaviour ends the run instead of being reported and
# stepped over. The test command builds the tests this way; the programs a person runs come from a
# build without it.
option(QM_SANITIZE "Build with -fsanitize=address,undefined (test builds)" OFF)

if(QM_SANITIZE)
  set(QM_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
  add_compile_options(${QM_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  # The sanitized programs are linked at fixed addresses: the undefined-behaviour checks leave a
  # record with pointers in it at every checked place (hundreds of megabytes of them in a test
  # program), and a position-independent program has the loader fix every one of those pointers up
  # at each start, which every test process paid for. The programs a person runs stay
  # position-independent.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # The sanitizers' checks make g++ 12 see "maybe uninitialized" values in code that is fine
  # (std::variant and std::string members above all); the plain build keeps the warning.
  target_compile_options(qm_warnings INTERFACE -Wno-maybe-uninitialized)

  # Runtime options for every test. ctest reads them from a script it includes before the tests
  # (TEST_INCLUDE_FILES), so they hold for each test process without touching the tests. Leaks
  # inside third-party libraries we can't mend (GPU drivers, codec and font libraries keeping
  # process-wide caches) go into cmake/lsan.supp, one "leak:<function or library>" line each with
  # its reason above it; leaks of our own are mended, never listed there.
  configure_file("${PROJECT_SOURCE_DIR}/cmake/sanitizer_env.cmake.in"
                 "${PROJECT_BINARY_DIR}/sanitizer_env.cmake" @ONLY)
  set_property(
    DIRECTORY "${PROJECT_SOURCE_DIR}"
    APPEND
    PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/sanitizer_env.cmake")
endif()
