# Fails when a source folder includes from a folder its README.md does not list on its
# "May use:" line. Folders are the first component of a quoted include ("chip/chip_device.h");
# a folder's own files and system headers are always allowed. Folders holding sources must
# have the line; "May use: every folder" allows all.
#
#   cmake -DROOT=<tree> -P check_includes.cmake

if(NOT ROOT)
    message(FATAL_ERROR "ROOT not given")
endif()

file(GLOB entries RELATIVE ${ROOT} ${ROOT}/*)
set(folders "")
foreach(entry IN LISTS entries)
    # Build trees and hidden folders are not sources.
    if(IS_DIRECTORY ${ROOT}/${entry} AND NOT entry MATCHES "^(\\.|build)")
        list(APPEND folders ${entry})
    endif()
endforeach()

set(problems 0)
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources RELATIVE ${ROOT}
         ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c
         ${ROOT}/${folder}/*.cpp)
    if(NOT sources)
        continue()
    endif()
    set(readme ${ROOT}/${folder}/README.md)
    set(line "")
    if(EXISTS ${readme})
        file(STRINGS ${readme} line REGEX "^May use:")
    endif()
    if(NOT line)
        message("${folder}/ holds sources but its README.md has no \"May use:\" line")
        math(EXPR problems "${problems} + 1")
        continue()
    endif()
    if(line MATCHES "every folder")
        continue()
    endif()
    string(REGEX MATCHALL "`[A-Za-z0-9_.-]+/`" named "${line}")
    set(allowed ${folder})
    foreach(name IN LISTS named)
        string(REGEX REPLACE "[`/]" "" name "${name}")
        list(APPEND allowed ${name})
    endforeach()
    foreach(source IN LISTS sources)
        file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path
                   "${include}")
            if(NOT path MATCHES "/")
                continue()
            endif()
            string(REGEX REPLACE "/.*" "" target "${path}")
            list(FIND folders ${target} known)
            list(FIND allowed ${target} permitted)
            if(known GREATER -1 AND permitted EQUAL -1)
                message("${source} includes \"${path}\": ${folder}/ may not use ${target}/")
                math(EXPR problems "${problems} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems GREATER 0)
    message(FATAL_ERROR "${problems} problem(s) with the folders' arrows")
endif()
