# The Zelvan rules on small fixtures, the bundled table, and szlc stats.
zlv_gtest(zlvgen_test SOURCES ${CMAKE_SOURCE_DIR}/tests/zlvgen_test.cpp LIBS zlvgen_lib szlfile e2e)
add_dependencies(zlvgen_test code_table zlvgen)
zlv_gtest(stats_test SOURCES ${CMAKE_SOURCE_DIR}/tests/stats_test.cpp)
add_dependencies(stats_test szlc)
zlv_gtest(zlvstrokes_test SOURCES ${CMAKE_SOURCE_DIR}/tests/zlvstrokes_test.cpp LIBS zlvgen_lib)
add_dependencies(zlvstrokes_test zlvstrokes)
