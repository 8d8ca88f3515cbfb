# scripts/run-tutor.sh, what make run starts.
zlv_gtest(run_script_test SOURCES ${CMAKE_SOURCE_DIR}/tests/run_script_test.cpp)
add_dependencies(run_script_test tutor font_data code_table help_data article_data)

# The browser tests' npm step with a registry that refuses or never answers.
add_test(NAME npm_unreachable
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/npm_skip_test.sh ${CMAKE_BINARY_DIR}/test-tmp/npm-unreachable)
set_tests_properties(npm_unreachable PROPERTIES TIMEOUT 90)
