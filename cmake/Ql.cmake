# Shared build settings and helpers for every component.

set(QL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter
    -Wno-missing-field-initializers)

if(QL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ql_library(<name> [SHARED] SOURCES <files...> [DEPS <targets...>] [PKG <pkg-config modules...>])
function(ql_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;DEPS;PKG" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QL_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PKG)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${name}_PKG REQUIRED IMPORTED_TARGET ${A_PKG})
    target_link_libraries(${name} PUBLIC PkgConfig::${name}_PKG)
  endif()
endfunction()

# ql_executable(<name> SOURCES <files...> [DEPS <targets...>])
function(ql_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# ql_test(<name> SOURCES <files...> [DEPS <targets...>])
# One GoogleTest program; each TEST becomes a CTest case.
function(ql_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ql_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
