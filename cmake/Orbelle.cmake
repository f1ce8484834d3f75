# Helpers shared by every folder: warnings per target, one-line tests.

function(orbelle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The compute kernels combine booleans with | and & on purpose (no branches,
    # so the loops vectorise) and carry GCC's loop pragmas, which clang ignores.
    target_compile_options(${target} PRIVATE -Wno-bitwise-instead-of-logical
      -Wno-bitwise-conditional-parentheses -Wno-unknown-pragmas)
  endif()
  if(ORBELLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orbelle_library(name SOURCES... [DEPS ...]) - a static library for one folder,
# with the project root on its include path so headers are "folder/File.h".
function(orbelle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(STATUS "Folder ${name} has no sources yet")
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(orbelle::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  orbelle_warnings(${name})
endfunction()

# orbelle_test(name SOURCES... [DEPS ...] [LABELS ...]) - one GoogleTest binary, registered with CTest.
function(orbelle_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  orbelle_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()
