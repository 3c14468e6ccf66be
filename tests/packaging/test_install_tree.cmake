# Installs the build into a folder of its own and checks what landed there: the program, the
# menu entry, both icons, the AppStream data (validated together) and both manual pages.
# cmake -DBUILD_DIR=... -DTREE=... -DAPPSTREAMCLI=... -DMETAINFO=... -P test_install_tree.cmake
file(REMOVE_RECURSE ${TREE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${TREE}/usr
                OUTPUT_QUIET RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(file bin/tolvaren share/applications/tolvaren.desktop
             share/icons/hicolor/32x32/apps/tolvaren.png
             share/icons/hicolor/scalable/apps/tolvaren.svg share/metainfo/${METAINFO}
             share/man/man1/tolvaren.1 share/man/de/man1/tolvaren.1)
    if(NOT EXISTS ${TREE}/usr/${file})
        message(FATAL_ERROR "not installed: /usr/${file}")
    endif()
endforeach()

execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net --explain ${TREE}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(result OR output MATCHES "[EWIP]: [^ ]+:[0-9~]+: ")
    message(FATAL_ERROR "appstreamcli validate-tree found problems")
endif()
file(REMOVE_RECURSE ${TREE})
