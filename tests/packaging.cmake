# The install tree and the Debian package (rules in packaging/packaging.cmake),
# checked once, from the ordinary build: a sanitizer tree packs nothing.
if(NOT ZLV_SANITIZE)
  foreach(mode tree deb)
    add_test(NAME install_${mode}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install_test.sh ${mode} ${CMAKE_BINARY_DIR}
                     ${CMAKE_BINARY_DIR}/test-tmp/install-${mode})
    set_tests_properties(install_${mode} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
