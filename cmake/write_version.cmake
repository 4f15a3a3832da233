# Writes pvtool_version.h: the project's version and, in a git checkout, `git describe`.
# Run at every build (a change of commit needs no new configure); the file is rewritten only
# when its text changes, so nothing rebuilds for nothing.
#
#   cmake -DSOURCE_DIR=<tree> -DVERSION=<x.y.z> -DOUTPUT=<file> -P write_version.cmake

set(described "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty
                    WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(described "")
    endif()
endif()
set(text "${VERSION}")
if(described)
    set(text "${VERSION} (git ${described})")
endif()
set(content "#pragma once\n// Written by cmake/write_version.cmake at build time.\n#define PVTOOL_VERSION \"${text}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
endif()
