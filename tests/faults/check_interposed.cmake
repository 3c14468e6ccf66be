# Every file call that the core's POSIX file layer imports is one the fault tests interpose,
# and every call they list is one it imports: a new call cannot escape injection unseen.
# Run by CTest: cmake -DNM=... -DOBJECTS=<the tag library's objects> -DLIST=interposed_calls.def
#                     -P check_interposed.cmake
cmake_policy(SET CMP0007 NEW)
list(FILTER OBJECTS INCLUDE REGEX "fileio_posix")
if(NOT OBJECTS)
    message(FATAL_ERROR "the file layer's object is not among the tag library's objects")
endif()
execute_process(COMMAND ${NM} -u --format=just-symbols ${OBJECTS}
                OUTPUT_VARIABLE imported RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${OBJECTS}")
endif()
string(REPLACE "\n" ";" imported "${imported}")
# What is not a file call: the C++ runtime, the sanitizers, errno, and memory and process
# helpers.
list(FILTER imported EXCLUDE REGEX "^(_Z|_Unwind_|__cxa_|__gxx_|__asan_|__ubsan_|__lsan_|$)")
list(REMOVE_ITEM imported __errno_location __stack_chk_fail getpid memcmp memcpy memmove memset
     strlen)

file(STRINGS ${LIST} listed REGEX "^INTERPOSED\\(")
list(TRANSFORM listed REPLACE "^INTERPOSED\\([A-Za-z0-9]+, *([a-z0-9_]+)\\).*" "\\1")

set(unwrapped ${imported})
list(REMOVE_ITEM unwrapped ${listed})
set(unused ${listed})
list(REMOVE_ITEM unused ${imported})
if(unwrapped)
    message(FATAL_ERROR "file calls the fault tests do not interpose: ${unwrapped}; "
                        "add them to interposed_calls.def with a wrapper in interpose.cpp")
endif()
if(unused)
    message(FATAL_ERROR "interposed but no longer called by the file layer: ${unused}")
endif()
list(LENGTH listed count)
message(STATUS "all ${count} file calls of the file layer are interposed")
