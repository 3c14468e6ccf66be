# Where Qt for Windows is, built by scripts/qt-windows.sh: TOLVAREN_QT_WIN, else
# tolvaren/qt-<version>-win64 in the user's cache folder (XDG_CACHE_HOME, else ~/.cache), the
# version that of Debian's host Qt, which it is built against. Sets TOLVAREN_QT_PREFIX; run as
# a script (cmake -P), prints it.
if(NOT "$ENV{TOLVAREN_QT_WIN}" STREQUAL "")
    set(TOLVAREN_QT_PREFIX "$ENV{TOLVAREN_QT_WIN}")
else()
    execute_process(COMMAND dpkg-query -W -f=\${Version} qt6-base-dev
                    OUTPUT_VARIABLE version RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR version STREQUAL "")
        message(FATAL_ERROR "Qt for Windows is built against Debian's qt6-base-dev, which is "
                            "not installed (scripts/qt-windows.sh installs it)")
    endif()
    string(REGEX REPLACE "\\+.*" "" version "${version}")
    set(cache "$ENV{XDG_CACHE_HOME}")
    if(cache STREQUAL "")
        set(cache "$ENV{HOME}/.cache")
    endif()
    set(TOLVAREN_QT_PREFIX "${cache}/tolvaren/qt-${version}-win64")
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${TOLVAREN_QT_PREFIX}")
endif()
