# The Windows program as it ships, for a build with mingw-w64 against Qt for Windows
# (scripts/windows.sh): every program of the build in bin/, the program's folder laid out by
# `cmake --install`, the zip and the installer made from it (the target windows_package), and
# the minimal Qt program its start-up is measured against.

find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets OPTIONAL_COMPONENTS Test)

include(${PROJECT_SOURCE_DIR}/bench/minimalqt.cmake)

# The self-contained folder: the program, Qt's DLLs and the plugins it loads, the compiler's
# runtime DLLs, Qt's German texts for its dialogs, and a qt.conf that points Qt at them.
# Every program of the build is laid out the same way in bin/, so that the tests run on the
# folder as it ships (Qt's test DLL beside it).
set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
    endif()
    list(APPEND runtime_dlls ${path})
endforeach()
set(TOLVAREN_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH
    "Qt's .qm files (Debian's qt6-translations-l10n; the same on every platform)")
set(german_texts translations ${TOLVAREN_QT_TRANSLATIONS}/qtbase_de.qm)
if(NOT EXISTS ${TOLVAREN_QT_TRANSLATIONS}/qtbase_de.qm)
    # The cross build ships them; built on Windows itself, windeployqt can add them.
    if(CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "No qtbase_de.qm in ${TOLVAREN_QT_TRANSLATIONS}")
    endif()
    message(WARNING "No qtbase_de.qm in ${TOLVAREN_QT_TRANSLATIONS}: Qt's dialogs stay English")
    set(german_texts)
endif()
# Pairs of a folder inside the program folder and a file that goes there.
set(folder_files
    . $<TARGET_FILE:Qt6::Core>
    . $<TARGET_FILE:Qt6::Gui>
    . $<TARGET_FILE:Qt6::Widgets>
    . ${CMAKE_CURRENT_LIST_DIR}/qt.conf
    platforms $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
    styles $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
    ${german_texts})
foreach(dll ${runtime_dlls})
    list(APPEND folder_files . ${dll})
endforeach()

# The licences that come with the folder (licenses.txt says which text covers which file):
# the program's own, and Debian's copyright files of the packages its DLLs and Qt's German
# texts were built from, with the LGPL and GPL texts Qt's licences need beside them.
set(TOLVAREN_QT_STAMP ${QT6_INSTALL_PREFIX}/tolvaren-qt.txt)
set(license_texts
    Tolvaren.txt ${PROJECT_SOURCE_DIR}/LICENSE
    Qt.txt /usr/share/doc/libqt6core6/copyright
    Qt-translations.txt /usr/share/doc/qt6-translations-l10n/copyright
    LGPL-3.txt /usr/share/common-licenses/LGPL-3
    GPL-3.txt /usr/share/common-licenses/GPL-3
    gcc-runtime.txt /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    mingw-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright)
set(have_licenses ON)
set(package_inputs ${TOLVAREN_QT_STAMP})
foreach(path ${license_texts} ${TOLVAREN_QT_STAMP})
    if(IS_ABSOLUTE "${path}" AND NOT EXISTS "${path}")
        set(have_licenses OFF)
        set(missing_license "${path}")
    endif()
endforeach()
if(have_licenses)
    # Where Qt's source is, from the record scripts/qt-windows.sh keeps of its build.
    file(READ ${TOLVAREN_QT_STAMP} stamp)
    string(STRIP "${stamp}" stamp)
    # Both groups are taken at once: every later regular expression resets CMAKE_MATCH_<n>.
    string(REGEX MATCH "^qt6-base ([^ ]+) (.*)$" matched "${stamp}")
    set(TOLVAREN_QT_SOURCE_VERSION "${CMAKE_MATCH_1}")
    set(qt_options "${CMAKE_MATCH_2}")
    set(TOLVAREN_QT_SOURCE "qt6-base ${TOLVAREN_QT_SOURCE_VERSION}")
    string(REGEX REPLACE "\\+.*" "" TOLVAREN_QT_VERSION "${TOLVAREN_QT_SOURCE_VERSION}")
    # The LGPL notice says how the shipped Qt was built: a record without options would make
    # it say nothing.
    if(NOT matched OR NOT qt_options MATCHES "(^| )-")
        message(FATAL_ERROR "${TOLVAREN_QT_STAMP} names no configure options: \"${stamp}\"")
    endif()
    string(REPLACE " -" "\n    -" TOLVAREN_QT_OPTIONS "    ${qt_options}")
    string(STRIP "${TOLVAREN_QT_OPTIONS}" TOLVAREN_QT_OPTIONS)
    string(PREPEND TOLVAREN_QT_OPTIONS "    ")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/licenses.txt.in
                   ${CMAKE_BINARY_DIR}/licenses/licenses.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/licenses/licenses.txt DESTINATION .)
    list(APPEND package_inputs ${CMAKE_BINARY_DIR}/licenses/licenses.txt)
    while(license_texts)
        list(POP_FRONT license_texts name path)
        install(FILES ${path} DESTINATION licenses RENAME ${name})
        list(APPEND package_inputs ${path})
    endwhile()
elseif(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "No ${missing_license}: the folder would ship without its licences")
else()
    message(WARNING "No ${missing_license}: the folder is laid out without its licences")
endif()

set(bin ${CMAKE_BINARY_DIR}/bin)
set(copies)
if(TARGET Qt6::Test)  # beside the widget tests
    set(copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::Test> ${bin})
endif()
while(folder_files)
    list(POP_FRONT folder_files subdir file)
    install(FILES ${file} DESTINATION ${subdir})
    list(APPEND package_inputs ${file})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/${subdir}
         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${bin}/${subdir})
endwhile()
add_custom_target(folder ALL ${copies} VERBATIM)
install(TARGETS tolvaren RUNTIME DESTINATION .)

# Without their symbols: the runtime DLLs alone would be 24 MiB more. strip writes the time it
# runs into each PE header unless SOURCE_DATE_EPOCH says otherwise: 0, as the linker leaves it
# (toolchain-mingw64.cmake), so that the folder is the same whenever it is made.
install(CODE "set(TOLVAREN_STRIP \"${CMAKE_STRIP}\")")
install(CODE [[
    file(GLOB_RECURSE binaries "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll"
         "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.exe")
    foreach(binary ${binaries})
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                                ${TOLVAREN_STRIP} --strip-unneeded ${binary}
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]])

# The folder laid out, the zip and the installer (package.sh), made again when a file they
# hold or the time and signature they carry changes.
get_filename_component(package_name ${TOLVAREN_WINDOWS_PACKAGE} NAME)
set(package ${CMAKE_CURRENT_LIST_DIR}/package.sh)
set(package_environment ${CMAKE_BINARY_DIR}/package-environment.txt)
add_custom_target(windows_package_environment
                  COMMAND ${package} --inputs ${package_environment}
                  BYPRODUCTS ${package_environment} VERBATIM)
add_custom_command(
    OUTPUT ${TOLVAREN_WINDOWS_PACKAGE}.zip ${TOLVAREN_WINDOWS_PACKAGE}-setup.exe
    COMMAND ${package} ${CMAKE_BINARY_DIR} ${package_name} ${PROJECT_VERSION}
    DEPENDS tolvaren ${package_inputs} ${package_environment} ${package}
            ${CMAKE_CURRENT_LIST_DIR}/installer.sh ${CMAKE_CURRENT_LIST_DIR}/sign.sh
            ${CMAKE_CURRENT_LIST_DIR}/tolvaren.nsi ${CMAKE_CURRENT_LIST_DIR}/texts.cmake
            ${PROJECT_SOURCE_DIR}/resources/tolvaren.ico
    COMMENT "The program folder, ${package_name}.zip and ${package_name}-setup.exe"
    VERBATIM)
add_custom_target(windows_package ALL
                  DEPENDS ${TOLVAREN_WINDOWS_PACKAGE}.zip ${TOLVAREN_WINDOWS_PACKAGE}-setup.exe)
add_dependencies(windows_package windows_package_environment)
