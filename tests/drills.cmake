# Drills and typing tests: in this process on the tutor's modules, and end
# to end on the real program.
zlv_gtest(practice_test SOURCES ${CMAKE_SOURCE_DIR}/tests/practice_test.cpp LIBS tutor_env tutor_core typing e2e)
add_dependencies(practice_test szlc code_table)
zlv_gtest(testzlv_test SOURCES ${CMAKE_SOURCE_DIR}/tests/testzlv_test.cpp LIBS tutor_env tutor_core)

zlv_gtest(drills_e2e_test SOURCES ${CMAKE_SOURCE_DIR}/tests/drills_e2e_test.cpp LIBS shell_e2e typing)
add_dependencies(drills_e2e_test tutor font_data code_table szlc)
zlv_gtest(tests_e2e_test SOURCES ${CMAKE_SOURCE_DIR}/tests/tests_e2e_test.cpp LIBS shell_e2e typing)
add_dependencies(tests_e2e_test tutor font_data code_table szlc)
