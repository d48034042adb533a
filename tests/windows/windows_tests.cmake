# Qt Test programs for the information, help and About windows and the help
# file lookup.
foreach(name FormInfoTest FormAjudaTest AboutBoxTest HelpFilesTest)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE vorlen_windows Qt6::Test vorlen_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()
