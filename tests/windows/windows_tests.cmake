# Qt Test programs for the information, help and About windows and the help
# file lookup.
foreach(name FormInfoTest FormAjudaTest AboutBoxTest HelpFilesTest)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE vorlen_windows Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()
# Their layouts again where the user has set a scale factor of 1.5.
foreach(name FormInfoTest FormAjudaTest AboutBoxTest)
  vorlen_scaled_test(${name}.scale_factor_1.5 1.5 ${name} layout)
endforeach()
