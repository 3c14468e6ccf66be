# The Windows build's toolchain (the preset "windows"): Qt for Windows (qt-prefix.cmake says
# where) on top of mingw-w64 (toolchain-mingw64.cmake). Qt knows its host tools' place itself:
# scripts/qt-windows.sh gave it when Qt was built.
include(${CMAKE_CURRENT_LIST_DIR}/qt-prefix.cmake)
set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw64.cmake)
if(NOT EXISTS ${TOLVAREN_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake)
    message(FATAL_ERROR "No Qt for Windows in ${TOLVAREN_QT_PREFIX}: scripts/qt-windows.sh "
                        "builds it (or set TOLVAREN_QT_WIN to where it is)")
endif()
include(${TOLVAREN_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake)
