# The platform-free code by area, one line each: its sources (paths from the repository root),
# what stands in for main/windows/ when it runs on a host (main/host/, after HOST), the areas it
# calls (USES) and the system libraries it needs on a host (LIBRARIES). The Windows build compiles
# every source under main/ anyway; the host (Linux) build, tests/native/CMakeLists.txt, makes one
# library of each area from this table, and the build-time tools take their sources from it.
# A new platform-free source, or the decoder of a new format, is a word on its area's line.
#
# Each area leaves MORVA_AREA_<area> (its sources) and MORVA_AREA_<area>_{HOST,USES,LIBRARIES};
# MORVA_AREAS lists the areas in this order (an area only uses areas above it).
get_filename_component(MORVA_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(MORVA_AREAS)
macro(morva_area name)
  cmake_parse_arguments(MORVA_AREA_ARG "" "" "HOST;USES;LIBRARIES" ${ARGN})
  list(TRANSFORM MORVA_AREA_ARG_UNPARSED_ARGUMENTS PREPEND ${MORVA_SOURCE_ROOT}/ OUTPUT_VARIABLE MORVA_AREA_${name})
  list(TRANSFORM MORVA_AREA_ARG_HOST PREPEND ${MORVA_SOURCE_ROOT}/ OUTPUT_VARIABLE MORVA_AREA_${name}_HOST)
  set(MORVA_AREA_${name}_USES ${MORVA_AREA_ARG_USES})
  set(MORVA_AREA_${name}_LIBRARIES ${MORVA_AREA_ARG_LIBRARIES})
  list(APPEND MORVA_AREAS ${name})
endmacro()

morva_area(memory HOST main/host/mvmemoryhost.cpp)
morva_area(log main/mvlogenglish.cpp HOST main/host/mvloghost.cpp)
morva_area(char main/mvchar.cpp main/mvcharconv.cpp HOST main/host/mvcharhost.cpp)
morva_area(format main/mvformat.cpp main/mvformatfloat.cpp USES char memory)
morva_area(archive main/mvarchiveformat.cpp main/mvlz.cpp main/mvhuffman.cpp)
morva_area(font main/mvfontdata.cpp main/mvfontglyphs.cpp main/mvfontlayout.cpp USES archive)
morva_area(image main/mvbaseimage.cpp main/mvblockimage.cpp main/mvconvert.cpp main/mvconvertdirect.cpp
  main/mvimageload.cpp main/mvimagebmp.cpp main/mvimagetga.cpp main/mvimagedds.cpp main/mvimagebgra.cpp
  main/mvuseclib.cpp main/mvimageencode.cpp main/mvimageencodelib.cpp main/mvstream.cpp
  HOST main/host/mvfilehost.cpp main/host/mvbaseimagehost.cpp USES memory log LIBRARIES png jpeg z)
morva_area(heap main/mvheap.cpp HOST main/host/mvheaphost.cpp USES char log)
morva_area(sound main/mvsoundwav.cpp main/mvsounddecode.cpp main/mvsoundvorbis.cpp main/mvsoundmix.cpp
  HOST main/host/mvsoundhost.cpp USES memory log LIBRARIES vorbisfile vorbis ogg)
morva_area(textinput main/mvinputstring.cpp main/mvpadstate.cpp USES char memory)
# The tools' own code: the archive packer (mvarc) and the font data writer (mvfont).
morva_area(packer tools/mvarc/mvarcencode.cpp tools/mvarc/mvarcwriter.cpp tools/mvarc/mvarcreader.cpp
  tools/mvarc/mvarcextract.cpp tools/mvarc/mvarccharset.cpp USES archive char memory)
morva_area(fontwriter tools/mvfont/mvfontwriter.cpp USES packer font)
