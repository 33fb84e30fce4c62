# Included at the project's start (CMAKE_PROJECT_INCLUDE) by scripts/demo:
# adds the sample programs and the navigation-picture generator to a build.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(${CMAKE_SOURCE_DIR}/cmake/Ql.cmake)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/navimages ${CMAKE_BINARY_DIR}/tools/navimages)
add_subdirectory(${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/samples)
