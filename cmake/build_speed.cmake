# Two ways to a quicker build; scripts/test uses both.
#
# PV_UNITY_BUILD compiles each target's sources in batches of PV_UNITY_BATCH, each batch as one
# file, so the Qt and GoogleTest headers are read once a batch instead of once a file. It is off
# by default: the everyday build compiles every file alone, so a file that compiles only thanks
# to an include of a batch-mate is caught there.
option(PV_UNITY_BUILD "Compile each target's sources in batches (unity build)" OFF)
set(PV_UNITY_BATCH 16 CACHE STRING "How many sources the unity build compiles as one")
if(PV_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PV_UNITY_BATCH})
endif()

# mold links the programs in a fraction of the time of the default linker; taken wherever the
# compiler can use it (not for the MinGW cross-build, whose programs mold cannot make).
option(PV_MOLD "Link with mold when the compiler can" ON)
if(PV_MOLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=mold" PV_HAVE_MOLD)
    if(PV_HAVE_MOLD)
        add_link_options(-fuse-ld=mold)
    endif()
endif()

# GCC takes a file included into a batch for a header, and warns of every class there that
# derives from a type of the file's anonymous namespace (the tests' fixtures): not so here.
if(PV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(pv_warnings INTERFACE -Wno-subobject-linkage)
endif()
