# scripts/run-tutor.sh, what make run starts.
zlv_gtest(run_script_test SOURCES ${CMAKE_SOURCE_DIR}/tests/run_script_test.cpp)
add_dependencies(run_script_test tutor font_data code_table help_data article_data)
