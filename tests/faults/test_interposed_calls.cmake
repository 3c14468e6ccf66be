# Every file call that the core imports, from any of its objects, is one the fault tests
# interpose, and every call they list is one it imports: a new call cannot escape injection
# unseen. What the core may call besides is listed below, by name, so that anything else (a
# new file call in modulvask.cpp as much as in the file layer) fails the check.
# Run by CTest: cmake -DNM=... -DOBJECTS=<the tag library's objects> -DLIST=interposed_calls.def
#                     -P test_interposed_calls.cmake
cmake_policy(SET CMP0007 NEW)
if(NOT OBJECTS MATCHES "fileio_posix")
    message(FATAL_ERROR "the file layer's object is not among the tag library's objects")
endif()

function(symbols out)
    execute_process(COMMAND ${NM} ${ARGN} --format=just-symbols ${OBJECTS}
                    OUTPUT_VARIABLE found RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${OBJECTS}")
    endif()
    string(REPLACE "\n" ";" found "${found}")
    list(FILTER found EXCLUDE REGEX "^$")
    list(REMOVE_DUPLICATES found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# What one object of the core takes from another is no import.
symbols(imported -u)
symbols(defined --defined-only)
list(REMOVE_ITEM imported ${defined})

# The C++ library's own file calls (std::filesystem, the file streams) cannot be interposed
# by name: the core makes none.
set(cxx_file_calls ${imported})
list(FILTER cxx_file_calls INCLUDE REGEX
     "St10filesystem|St13basic_filebuf|St14basic_ifstream|St14basic_ofstream|St13basic_fstream")
if(cxx_file_calls)
    message(FATAL_ERROR "file calls through the C++ library, which the fault tests cannot "
                        "interpose: ${cxx_file_calls}")
endif()

# What is not a file call: the rest of the C++ runtime (with the C library's flag that lets
# it count references without atomics), the sanitizers, errno, and memory, text, number,
# time and process helpers; makedev and friends are functions at -O0. The messages'
# fallback writes to stderr.
list(FILTER imported EXCLUDE REGEX "^(_Z|_Unwind_|__cxa_|__gxx_|__asan_|__ubsan_|__lsan_|__sanitizer_)")
list(REMOVE_ITEM imported __dso_handle __libc_single_threaded __errno_location __stack_chk_fail
     getpid memchr memcmp memcpy memmove memset strcmp strlen floor fmod time localtime_r
     gnu_dev_makedev gnu_dev_major gnu_dev_minor fprintf stderr)

file(STRINGS ${LIST} listed REGEX "^INTERPOSED\\(")
list(TRANSFORM listed REPLACE "^INTERPOSED\\([A-Za-z0-9]+, *([a-z0-9_]+)\\).*" "\\1")

set(unwrapped ${imported})
list(REMOVE_ITEM unwrapped ${listed})
set(unused ${listed})
list(REMOVE_ITEM unused ${imported})
if(unwrapped)
    message(FATAL_ERROR "calls of the core the fault tests do not interpose: ${unwrapped}; "
                        "a file call goes into interposed_calls.def with a wrapper in "
                        "interpose.cpp, anything else into the list above")
endif()
if(unused)
    message(FATAL_ERROR "interposed but no longer called by the core: ${unused}")
endif()
list(LENGTH listed count)
list(LENGTH OBJECTS objects)
message(STATUS "all ${count} file calls of the core's ${objects} objects are interposed")
