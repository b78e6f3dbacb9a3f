# Shared part of the two Windows toolchain files; MORVA_TRIPLE names the target.
set(CMAKE_C_COMPILER ${MORVA_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVA_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVA_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
# Prefixes named in CMAKE_PREFIX_PATH (an installed Morva, say) hold Windows libraries as well:
# searched as they are, not under the compiler's root.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVA_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Installed with a package (beside its MorvaConfig.cmake), the toolchain file leads find_package(Morva)
# to that package: a game names only the toolchain file.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/MorvaConfig.cmake AND NOT Morva_DIR)
  set(Morva_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE PATH "The folder of MorvaConfig.cmake")
endif()
