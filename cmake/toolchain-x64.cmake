# Cross build for 64-bit Windows with MinGW-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MORVA_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
# x64 programs run under Wine (64-bit): in this repository with the project's prefix
# (wine-run.sh beside this file), in an installed package with wine as it is.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
else()
  find_program(MORVA_WINE wine)
  if(MORVA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVA_WINE})
  endif()
endif()
