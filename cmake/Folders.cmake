# Each source folder is a small static library built from every .cpp it holds,
# so a new phase file needs no build-file change.
function(kalvo_folder_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# One test program per test folder, from every .cpp in it, with the shared test helpers
# (kalvo_test_support); each test is registered with CTest.
function(kalvo_folder_tests name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARGN} kalvo_test_support GTest::gtest
      GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
      KALVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KALVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KALVO_BIN=${CMAKE_BINARY_DIR}")
  endif()
endfunction()

# One fuzz target per *_fuzz.cpp of `dir`, named fuzz_<name>, with the folder's other .cpp files
# (the shared harness). With KALVO_FUZZ it is a libFuzzer program; otherwise the replay driver
# runs each input once. Either way CTest replays the target's corpus, <dir>/corpus/<name>, so
# every seed and every regression case is run by the test suite.
function(kalvo_fuzz_targets dir)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_fuzz.cpp)
  file(GLOB shared CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER shared EXCLUDE REGEX ".*_fuzz\\.cpp$")
  if(KALVO_FUZZ)
    list(FILTER shared EXCLUDE REGEX ".*/replay_main\\.cpp$")
  endif()
  add_library(kalvo_fuzz_harness OBJECT ${shared})
  target_link_libraries(kalvo_fuzz_harness PUBLIC ${ARGN} kalvo_test_support)
  target_compile_definitions(kalvo_fuzz_harness PRIVATE KALVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  foreach(source ${targets})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${stem})
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE kalvo_fuzz_harness)
    if(KALVO_FUZZ)
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endif()
    add_test(NAME fuzz_corpus.${name}
      COMMAND fuzz_${name} -runs=0 ${CMAKE_SOURCE_DIR}/${dir}/corpus/${name})
  endforeach()
endfunction()
