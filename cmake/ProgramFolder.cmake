# The installable program folder: `cmake --install build --prefix /opt/quenlith`
# lays out the programs, the engine, the pictures, the samples, the Spool
# and Output folders, the stand-ins of the driver files, the two documents
# and the first-time set-up script. Everything lands in the prefix itself,
# since the programs find their files beside them.

set(QL_PROGRAM_RPATH "$ORIGIN")
foreach(program Install Permissions Firstrun)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "${QL_PROGRAM_RPATH}")
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
if(TARGET QLEngine)
  install(TARGETS QLEngine LIBRARY DESTINATION .)
endif()

# The machine tools and the sample programs go into bin/ with their own
# install rules (ql_install_tools); the viewer's context-menu handler stays
# beside the viewer.
if(TARGET qlviewmenu)
  install(TARGETS qlviewmenu LIBRARY DESTINATION bin)
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/Images/ DESTINATION Images FILES_MATCHING PATTERN "*.gif")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION Samples/Sources
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.sh" PATTERN "*.js"
        PATTERN "*.vbs" PATTERN "*.py")

# The sample sources build in the program folder: every header of this
# tree that they include, directly or through other headers, goes into
# Samples/Sources/include under its own path, beside a build file that
# links them with the engine library.
function(ql_included_headers out)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending file)
    file(STRINGS "${file}" lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(EXISTS "${PROJECT_SOURCE_DIR}/${header}" AND NOT header IN_LIST seen)
        list(APPEND seen "${header}")
        list(APPEND pending "${PROJECT_SOURCE_DIR}/${header}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
file(GLOB QL_SAMPLE_SOURCES ${PROJECT_SOURCE_DIR}/samples/*/*.cpp)
ql_included_headers(QL_SAMPLE_HEADERS ${QL_SAMPLE_SOURCES})
foreach(header IN LISTS QL_SAMPLE_HEADERS)
  get_filename_component(folder "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}" DESTINATION "Samples/Sources/include/${folder}")
endforeach()
set(QL_SAMPLES "")
foreach(source IN LISTS QL_SAMPLE_SOURCES)
  get_filename_component(folder "${source}" DIRECTORY)
  get_filename_component(sample "${folder}" NAME)
  list(APPEND QL_SAMPLES ${sample})
endforeach()
list(REMOVE_DUPLICATES QL_SAMPLES)
string(REPLACE ";" " " QL_SAMPLES "${QL_SAMPLES}")
configure_file(${PROJECT_SOURCE_DIR}/samples/SourcesBuild.cmake.in
               ${CMAKE_BINARY_DIR}/program/SamplesCMakeLists.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/program/SamplesCMakeLists.txt DESTINATION Samples/Sources
        RENAME CMakeLists.txt)

# Folders the engine writes into; Permissions opens them to every user.
install(DIRECTORY DESTINATION Spool)
install(DIRECTORY DESTINATION Output)

# The virtual printer's driver files are not part of this system; Install
# only needs files of these names to place and register.
set(QL_DRIVER_STANDINS
  "9xDriver:9xprnt.dll,Unidrv.dll,Unidrv.hlp,Iconlib.dll,html.drv"
  "NTDriver:ntprnt.dll,htmldrv.dll,rasdd.dll,rasddui.dll,rasddui.hlp"
  "2kDriver:2kUni.dll,2kUni.hlp,2kDrv.dll,2kPrnt.dll,htmldrv.dll,htmldrv.gpd,STDNAMES.GPD,UNIDRVUI.DLL,UNIRES.DLL")
foreach(entry IN LISTS QL_DRIVER_STANDINS)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(GET parts 1 names)
  string(REPLACE "," ";" names "${names}")
  foreach(name IN LISTS names)
    set(standin ${CMAKE_BINARY_DIR}/program/${folder}/${name})
    if(NOT EXISTS ${standin})
      file(WRITE ${standin} "Stand-in for the virtual printer's file ${name}.\n")
    endif()
    install(FILES ${standin} DESTINATION ${folder})
  endforeach()
endforeach()

# The documents beside Firstrun, made from the texts in docs/.
set(QL_DOCUMENTS "")
foreach(doc "QuickStart:Quick Start.doc" "Manual:Manual.doc")
  string(REPLACE ":" ";" parts "${doc}")
  list(GET parts 0 source)
  list(GET parts 1 target)
  set(output "${CMAKE_BINARY_DIR}/program/${target}")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/${source}.txt
            "-DOUTPUT=${output}" -P ${PROJECT_SOURCE_DIR}/cmake/TextToRtf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${source}.txt ${PROJECT_SOURCE_DIR}/cmake/TextToRtf.cmake
    COMMENT "Writing ${target}")
  list(APPEND QL_DOCUMENTS "${output}")
  install(FILES "${output}" DESTINATION .)
endforeach()
add_custom_target(documents ALL DEPENDS ${QL_DOCUMENTS})

install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/setup/setup DESTINATION .)
