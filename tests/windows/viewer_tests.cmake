# The entry viewer, the player bar and the media devices.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIEWER_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)

add_executable(media_decode_tests ${CMAKE_CURRENT_SOURCE_DIR}/media/MediaDecodeTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/media/MediaFuzzReplayTest.cpp)
target_include_directories(media_decode_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/media)
target_link_libraries(media_decode_tests PRIVATE vorlen_media_decode PkgConfig::VIEWER_TEST_SNDFILE GTest::gtest_main
  vorlen_warnings)
gtest_discover_tests(media_decode_tests DISCOVERY_TIMEOUT 60)

add_executable(viewer_tests ${CMAKE_CURRENT_SOURCE_DIR}/ViewerTest.cpp)
target_link_libraries(viewer_tests PRIVATE vorlen_windows PkgConfig::VIEWER_TEST_SNDFILE Qt6::Test vorlen_warnings)
target_compile_definitions(viewer_tests PRIVATE VORLEN_MEDIA_MODULE_FROM_PROGRAM="${VORLEN_MEDIA_MODULE_FROM_PROGRAM}")
add_test(NAME viewer_tests COMMAND viewer_tests)
set_tests_properties(viewer_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
vorlen_scaled_test(viewer_tests.scale_factor_2 2 viewer_tests startsHiddenAsDesigned pictureLayout mediaLayout)

# Real playback, recorded from the null sink of scripts/sound-server; the
# tests share that one sink, so they never run side by side.
add_executable(media_audio_tests ${CMAKE_CURRENT_SOURCE_DIR}/MediaAudioTest.cpp)
target_link_libraries(media_audio_tests PRIVATE vorlen_media vorlen_media_stream PkgConfig::VIEWER_TEST_SNDFILE Qt6::Test vorlen_warnings)
add_test(NAME media_audio_tests COMMAND media_audio_tests)
set_tests_properties(media_audio_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RESOURCE_LOCK sound_server
  SKIP_REGULAR_EXPRESSION "no sound server:"
  TIMEOUT 120)
add_test(NAME media_no_output_tests COMMAND media_audio_tests withoutOutputOpenWorksAndPlayFails)
set_tests_properties(media_no_output_tests PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORLEN_TEST_NO_OUTPUT=1;PULSE_SERVER=unix:/nonexistent/vorlen-no-server"
  TIMEOUT 60)
