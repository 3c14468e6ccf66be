# tolvaren_windows_resources(TARGET): gives a Windows program the manifest, icon and version
# information of resources/tolvaren.rc, the version the project's own.
# tolvaren_windows_manifest(TARGET): the manifest alone (resources/manifest.rc).
get_filename_component(TOLVAREN_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/../resources ABSOLUTE)
set(TOLVAREN_MANIFEST_DIR ${CMAKE_BINARY_DIR}/manifest)
configure_file(${TOLVAREN_RESOURCES}/tolvaren.manifest.in
               ${TOLVAREN_MANIFEST_DIR}/tolvaren.manifest @ONLY)
# The texts of the version information, as tolvaren_texts.h beside the manifest: the same
# ones the installer gives itself, its uninstaller and its entry in "Apps & Features".
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/texts.cmake)
set(texts_header)
foreach(name VERSION:PROJECT_VERSION PUBLISHER:TOLVAREN_PUBLISHER COPYRIGHT:TOLVAREN_COPYRIGHT
             HOMEPAGE:TOLVAREN_HOMEPAGE)
    string(REPLACE ":" ";" pair "${name}")
    list(GET pair 0 macro)
    list(GET pair 1 variable)
    string(REPLACE "\\" "\\\\" text "${${variable}}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND texts_header "#define TOLVAREN_${macro}_TEXT \"${text}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${TOLVAREN_MANIFEST_DIR}/tolvaren_texts.h CONTENT "${texts_header}" @ONLY)

function(tolvaren_windows_resources target)
    set(rc ${TOLVAREN_RESOURCES}/tolvaren.rc)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        INCLUDE_DIRECTORIES "${TOLVAREN_RESOURCES};${TOLVAREN_MANIFEST_DIR}"
        OBJECT_DEPENDS "${TOLVAREN_RESOURCES}/tolvaren.ico;${TOLVAREN_RESOURCES}/manifest.rc;${TOLVAREN_MANIFEST_DIR}/tolvaren.manifest;${TOLVAREN_MANIFEST_DIR}/tolvaren_texts.h"
        COMPILE_DEFINITIONS
            "TOLVAREN_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};TOLVAREN_VERSION_MINOR=${PROJECT_VERSION_MINOR};TOLVAREN_VERSION_PATCH=${PROJECT_VERSION_PATCH}")
endfunction()

function(tolvaren_windows_manifest target)
    set(rc ${TOLVAREN_RESOURCES}/manifest.rc)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        INCLUDE_DIRECTORIES ${TOLVAREN_MANIFEST_DIR}
        OBJECT_DEPENDS ${TOLVAREN_MANIFEST_DIR}/tolvaren.manifest)
endfunction()
