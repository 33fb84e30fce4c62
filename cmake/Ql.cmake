# Shared build settings and helpers for every component.

# Every target of the build carries the project's warnings; QL_WERROR turns
# them into errors (the test command sets it, so that none creeps in).
option(QL_WERROR "Treat warnings as errors" OFF)
set(QL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter
    -Wno-missing-field-initializers)
# GCC 12 at -O3 reports the standard library's own string and vector code,
# inlined into ours, as copies that overlap, overflow a region of size 0 or
# read past the largest object, where none can happen; for GCC 12 those four
# checks are off (the sanitizers and the fuzz targets look for the same faults).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QL_WARNINGS -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
       -Wno-array-bounds)
endif()
if(QL_WERROR)
  list(APPEND QL_WARNINGS -Werror)
endif()
add_compile_options(${QL_WARNINGS})

if(QL_FUZZ)
  # Everything a fuzz target reaches is instrumented for coverage and checked.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=address,undefined)
elseif(QL_SANITIZE)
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
  target_compile_definitions(${name} PRIVATE QL_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# ql_test(<name> SOURCES <files...> [DEPS <targets...>])
# One GoogleTest program; each TEST becomes a CTest case, labelled with the
# program's name.
function(ql_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ql_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${name})
endfunction()

# ql_glob_library(<name> [DIRS <subfolders...>] [EXCLUDE <files...>] [DEPS ...] [PKG ...])
# A component library made of every .cpp of its folder, so that several
# people can add files to one component without touching its build file.
# EXCLUDE leaves out the files of the folder that make a library of their own.
function(ql_glob_library name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;DEPS;PKG" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS A_EXCLUDE)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file}: no such file")
    endif()
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  foreach(sub IN LISTS A_DIRS)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${sub}: no such folder")
    endif()
    file(GLOB sub_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${sub_srcs})
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  ql_library(${name} SOURCES ${srcs} DEPS ${A_DEPS} PKG ${A_PKG})
endfunction()

# ql_glob_tests(<name> DEPS ...): one test program of every *Test.cpp here.
function(ql_glob_tests name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(srcs)
    ql_test(${name} SOURCES ${srcs} DEPS ${A_DEPS})
  endif()
endfunction()

# ql_test_properties(<target> <regex> <property value>...): CTest properties
# of the tests discovered in a test program whose names match the regex, for
# tests that must not run beside others (RUN_SERIAL, RESOURCE_LOCK). Call it
# after the program's ql_test in the same folder.
function(ql_test_properties target regex)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  string(JOIN " " properties ${ARGN})
  file(WRITE "${script}"
    "foreach(t IN LISTS ${target}_TESTS)\n"
    "  if(t MATCHES \"${regex}\")\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES ${properties})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
macro(ql_add_subfolders)
  file(GLOB _ql_subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_ql_sub IN LISTS _ql_subs)
    if(IS_DIRECTORY ${_ql_sub} AND EXISTS ${_ql_sub}/CMakeLists.txt)
      add_subdirectory(${_ql_sub})
    endif()
  endforeach()
endmacro()

# ql_install_tools(<targets...>): installs command-line tools into the
# program folder's bin folder; they find the engine library in the program
# folder itself (the prefix), where it is installed.
include(GNUInstallDirs)
function(ql_install_tools)
  foreach(tool IN LISTS ARGN)
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
endfunction()
