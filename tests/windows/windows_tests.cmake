# Qt Test programs for the information, help and About windows and the help
# file lookup.
foreach(name FormInfoTest FormAjudaTest AboutBoxTest HelpFilesTest)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE vorlen_windows Qt6::Test vorlen_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()

# An installed tree finds its own help texts wherever it was installed.
add_executable(help_install_probe ${CMAKE_CURRENT_SOURCE_DIR}/HelpInstallProbe.cpp)
target_link_libraries(help_install_probe PRIVATE vorlen_windows vorlen_warnings)
add_test(NAME help_prefix_install
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/prefix-install-test ${CMAKE_BINARY_DIR} $<TARGET_FILE:help_install_probe>)
set_tests_properties(help_prefix_install PROPERTIES LABELS "package")

# Their layouts again where the user has set a scale factor of 1.5.
foreach(name FormInfoTest FormAjudaTest AboutBoxTest)
  vorlen_scaled_test(${name}.scale_factor_1.5 1.5 ${name} layout)
endforeach()
