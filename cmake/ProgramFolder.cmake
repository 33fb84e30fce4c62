# The installable program folder: `cmake --install build --prefix /opt/quenlith`
# lays out the programs, the engine, the pictures, the samples, the Spool
# and Output folders, the stand-ins of the driver files, the two documents
# and the first-time set-up script. Everything lands in the prefix itself,
# since the programs find their files beside them.

set(QL_PROGRAM_RPATH "$ORIGIN")
foreach(program Quenlith Install Permissions Firstrun)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "${QL_PROGRAM_RPATH}")
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
if(TARGET QLEngine)
  install(TARGETS QLEngine LIBRARY DESTINATION .)
endif()

# The machine tools the set-up and the documents use.
foreach(tool qlreg qlprint qlmachine qlemf qlview)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()
# The viewer's context-menu handler stays beside the viewer.
if(TARGET qlviewmenu)
  install(TARGETS qlviewmenu LIBRARY DESTINATION bin)
endif()

install(DIRECTORY ${CMAKE_BINARY_DIR}/Images/ DESTINATION Images FILES_MATCHING PATTERN "*.gif")

foreach(sample convert print-sample print-files)
  if(TARGET ${sample})
    set_target_properties(${sample} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${sample} RUNTIME DESTINATION Samples)
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION Samples/Sources
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.sh" PATTERN "*.js"
        PATTERN "*.vbs" PATTERN "*.py")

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
