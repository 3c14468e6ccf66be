# tolvaren_windows_resources(TARGET): gives a Windows program the icon and version
# information of resources/tolvaren.rc, the version taken from the top-level project.
get_filename_component(TOLVAREN_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/../resources ABSOLUTE)

if(NOT DEFINED TOLVAREN_VERSION)
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt version_line
         REGEX "^project\\(Tolvaren VERSION [0-9]+\\.[0-9]+\\.[0-9]+")
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TOLVAREN_VERSION "${version_line}")
endif()
string(REPLACE "." ";" TOLVAREN_VERSION_PARTS "${TOLVAREN_VERSION}")
list(GET TOLVAREN_VERSION_PARTS 0 TOLVAREN_VERSION_MAJOR)
list(GET TOLVAREN_VERSION_PARTS 1 TOLVAREN_VERSION_MINOR)
list(GET TOLVAREN_VERSION_PARTS 2 TOLVAREN_VERSION_PATCH)

function(tolvaren_windows_resources target)
    set(rc ${TOLVAREN_RESOURCES}/tolvaren.rc)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        INCLUDE_DIRECTORIES ${TOLVAREN_RESOURCES}
        OBJECT_DEPENDS ${TOLVAREN_RESOURCES}/tolvaren.ico
        COMPILE_DEFINITIONS
            "TOLVAREN_VERSION_MAJOR=${TOLVAREN_VERSION_MAJOR};TOLVAREN_VERSION_MINOR=${TOLVAREN_VERSION_MINOR};TOLVAREN_VERSION_PATCH=${TOLVAREN_VERSION_PATCH}")
endfunction()
