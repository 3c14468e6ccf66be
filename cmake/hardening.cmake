# Debian's hardening for the program's own targets, in builds whose flags dpkg-buildflags does
# not set: stack protector, fortified C library calls, relro with bind-now and PIE. The package
# build gets the same from dpkg-buildflags and turns this off.
#
# The core library and the tests are left alone: the fault tests wrap the core's file calls at
# link time, and a fortified call such as __open_2 would pass by the wrapper.
option(TOLVAREN_HARDENING "Harden the program's own targets as Debian's flags do" ON)

include(CheckPIESupported)

# tolvaren_harden(TARGET...)
function(tolvaren_harden)
    if(NOT TOLVAREN_HARDENING OR MSVC OR WIN32 OR APPLE)
        return()
    endif()
    check_pie_supported(LANGUAGES CXX)
    # Fortify needs the optimiser (glibc warns without it); the sanitizers bring checks of
    # their own that fortified calls would bypass.
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    if(TOLVAREN_SANITIZE)
        set(fortify)
    else()
        set(fortify "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_compile_options(${target} PRIVATE -fstack-protector-strong ${fortify})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
        endif()
    endforeach()
endfunction()
