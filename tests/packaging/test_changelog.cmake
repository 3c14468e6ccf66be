# The newest entry of debian/changelog carries the version project() gives the program, so
# that the package, its manual pages and its AppStream data agree.
# cmake -DCHANGELOG=debian/changelog -DVERSION=<project version> -P test_changelog.cmake
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
if(NOT first MATCHES "^tolvaren \\(([^)]+)\\) ")
    message(FATAL_ERROR "${CHANGELOG} does not begin with an entry of tolvaren: ${first}")
endif()
set(entry "${CMAKE_MATCH_1}")
# A Debian revision (-1) or an epoch (1:) would still be the same program.
string(REGEX REPLACE "^([0-9]+:)?([^-]+)(-.*)?$" "\\2" upstream "${entry}")
if(NOT upstream STREQUAL VERSION)
    message(FATAL_ERROR "debian/changelog has ${entry}, project() ${VERSION}")
endif()
message(STATUS "debian/changelog and project() agree on ${VERSION}")
