# The least a Qt program does to show a window, built the same way as the program: its
# start-up is measured against the program's, natively (scripts/bench.sh) and under Wine
# (bench/wine-startup.sh, from the Windows build's bin/).
if(NOT TARGET minimalqt)
    add_executable(minimalqt WIN32 ${CMAKE_CURRENT_LIST_DIR}/minimalqt.cpp)
    target_link_libraries(minimalqt PRIVATE Qt6::Widgets)
    # With the program's hardening (relro with bind-now, PIE, stack protector, fortified
    # calls): bind-now resolves every symbol at load, which a lazily bound floor would not.
    include(${PROJECT_SOURCE_DIR}/cmake/hardening.cmake)
    tolvaren_harden(minimalqt)
    if(WIN32)
        # With the program's manifest: what it asks of Windows at start (the themed common
        # controls, the DPI awareness) costs under Wine about 6 % of the start-up, which any
        # Windows program built properly pays.
        include(${PROJECT_SOURCE_DIR}/cmake/windows_resources.cmake)
        tolvaren_windows_manifest(minimalqt)
    endif()
endif()
