# The project's own warnings, for every target that this tree builds after including this
# file; never for Qt, GoogleTest or other third-party code, whose headers come in as system
# headers. The test command builds with TOLVAREN_WERROR, so that a new warning fails CI.
option(TOLVAREN_WERROR "Treat the project's own warnings as errors" OFF)
if(MSVC)
    add_compile_options(/W4 /utf-8)
    if(TOLVAREN_WERROR)
        add_compile_options(/WX)
    endif()
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
    if(TOLVAREN_WERROR)
        add_compile_options(-Werror)
    endif()
endif()
