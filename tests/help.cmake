# mkhelp on fixtures, and the bundled build/data/help.hlp.
zlv_gtest(mkhelp_test SOURCES ${CMAKE_SOURCE_DIR}/tests/mkhelp_test.cpp)
add_dependencies(mkhelp_test mkhelp help_data)
