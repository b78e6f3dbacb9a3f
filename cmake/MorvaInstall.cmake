# cmake --install: the static library, the public headers, the data tools and a CMake package
# (find_package(Morva) + target Morva::morva). The third-party static libraries go beside the
# library in lib/morva, and the exported target names them with the system libraries and the
# static link mode, so a game links Morva::morva and nothing else.
include(CMakePackageConfigHelpers)
set(MORVA_PACKAGE_DIR lib/cmake/Morva)

install(TARGETS morva EXPORT MorvaTargets ARCHIVE DESTINATION lib)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION include)
list(TRANSFORM MORVA_DEP_LIBRARIES PREPEND ${MORVA_DEPS_DIR}/lib/ OUTPUT_VARIABLE MORVA_DEP_FILES)
install(FILES ${MORVA_DEP_FILES} DESTINATION lib/morva)
# The tools a game's data goes through: the archive packer and the font data generator.
foreach(tool mvarc mvfont)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

# The C interface when it is built (README: "Using Morva from C and other compilers"): morva.dll in
# bin, its MinGW import library libmorva.dll.a and morva.def in lib; morva_c.h comes with the headers.
install(TARGETS morva_c RUNTIME DESTINATION bin ARCHIVE DESTINATION lib OPTIONAL)
install(FILES ${MORVA_CAPI_DEF} DESTINATION lib OPTIONAL)

# Their licences ask for their notices to travel with them.
set(MORVA_NOTICES_DIR share/doc/Morva/third-party)
install(FILES ${MORVA_DEPS_DIR}/share/doc/libjpeg-turbo/LICENSE.md ${MORVA_DEPS_DIR}/share/doc/libjpeg-turbo/README.ijg
  DESTINATION ${MORVA_NOTICES_DIR}/libjpeg-turbo)
install(FILES /usr/share/doc/libpng16-16/copyright DESTINATION ${MORVA_NOTICES_DIR}/libpng OPTIONAL)
install(FILES /usr/share/doc/libz-mingw-w64-dev/copyright DESTINATION ${MORVA_NOTICES_DIR}/zlib OPTIONAL)
foreach(audio libogg libvorbis)
  install(FILES ${MORVA_DEPS_DIR}/share/doc/${audio}/COPYING DESTINATION ${MORVA_NOTICES_DIR}/${audio})
endforeach()

install(EXPORT MorvaTargets NAMESPACE Morva:: DESTINATION ${MORVA_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/MorvaConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/MorvaConfig.cmake INSTALL_DESTINATION ${MORVA_PACKAGE_DIR})
# Before 1.0 a minor version may change the interface. The pointer size is checked too, so an x64
# game does not pick up a Win32 package.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/MorvaConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/MorvaConfig.cmake ${CMAKE_BINARY_DIR}/package/MorvaConfigVersion.cmake
  DESTINATION ${MORVA_PACKAGE_DIR})
# The toolchain file of the package's target, so a game's build needs nothing from the source tree:
# -DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/Morva/toolchain-x64.cmake (or toolchain-win32.cmake).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(MORVA_TOOLCHAIN_FILE toolchain-x64.cmake)
else()
  set(MORVA_TOOLCHAIN_FILE toolchain-win32.cmake)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/cmake/${MORVA_TOOLCHAIN_FILE} ${CMAKE_SOURCE_DIR}/cmake/toolchain-common.cmake
  DESTINATION ${MORVA_PACKAGE_DIR})
