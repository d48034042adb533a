# The viewer's openers: Qt's BMP reader as the viewer sets it up, and the wave
# and MIDI decoders behind the player bar. Qt, libsndfile and FluidSynth are
# the system's (not instrumented): the fuzzer then steers by our own code and
# catches crashes, hangs and runaway memory in theirs.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

add_executable(fuzz_picture picture.cpp)
target_link_libraries(fuzz_picture PRIVATE Qt6::Gui vorlen_warnings)

set(media ${CMAKE_CURRENT_SOURCE_DIR}/../src/windows/media)
add_library(fuzz_media STATIC ${media}/MidiSong.cpp ${media}/MidiSource.cpp ${media}/SourceOpener.cpp
                              ${media}/WaveSource.cpp)
target_include_directories(fuzz_media PUBLIC ${media})
target_link_libraries(fuzz_media PUBLIC fuzz_core PkgConfig::FLUIDSYNTH PkgConfig::SNDFILE PRIVATE vorlen_warnings)
foreach(target wave midi)
  add_executable(fuzz_${target} ${target}.cpp)
  target_link_libraries(fuzz_${target} PRIVATE fuzz_media vorlen_warnings)
endforeach()
