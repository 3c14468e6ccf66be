# What Windows shows about Tolvaren's files and its entry in "Apps & Features": the publisher
# and the copyright line, both from LICENSE (its first "Copyright YEARS HOLDERS" line), and the
# homepage, the one the main window links to (ui/frmmain.h). The version is project()'s.
# Included by the build (windows_resources.cmake), it sets TOLVAREN_PUBLISHER,
# TOLVAREN_COPYRIGHT and TOLVAREN_HOMEPAGE. Run as a script by packaging/windows/installer.sh,
#   cmake -DNSH=OUT.nsh -P packaging/windows/texts.cmake
# it writes the same texts as NSIS definitions; with -DPRINT=HOMEPAGE (or PUBLISHER, COPYRIGHT)
# instead, it prints that one (packaging/windows/sign.sh).
get_filename_component(texts_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)

file(STRINGS ${texts_root}/LICENSE copyright_lines REGEX "^Copyright ")
list(GET copyright_lines 0 copyright_line)
if(NOT copyright_line MATCHES "^Copyright [0-9][-0-9, ]* (.*[^ ]) *$")
    message(FATAL_ERROR "LICENSE names no copyright holders: \"${copyright_line}\"")
endif()
set(TOLVAREN_PUBLISHER "${CMAKE_MATCH_1}")
string(STRIP "${copyright_line}" TOLVAREN_COPYRIGHT)

file(STRINGS ${texts_root}/ui/frmmain.h homepage_line REGEX "kHomepageUrl\\[\\] = ")
if(NOT homepage_line MATCHES "u\"(https://[^\"]+)\"")
    message(FATAL_ERROR "ui/frmmain.h names no homepage (kHomepageUrl)")
endif()
set(TOLVAREN_HOMEPAGE "${CMAKE_MATCH_1}")

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${texts_root}/LICENSE
                 ${texts_root}/ui/frmmain.h)
elseif(PRINT)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${TOLVAREN_${PRINT}}")
elseif(NSH)
    set(nsh)
    foreach(name PUBLISHER COPYRIGHT HOMEPAGE)
        # NSIS reads $ as the start of a variable and " as the end of the text.
        string(REPLACE "$" "$$" text "${TOLVAREN_${name}}")
        string(REPLACE "\"" "$\\\"" text "${text}")
        string(APPEND nsh "!define ${name} \"${text}\"\n")
    endforeach()
    file(WRITE ${NSH} "${nsh}")
endif()
