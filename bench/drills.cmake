# One keystroke of the single-character drill and of the comprehensive test.
zlv_bench(drills SOURCES ${CMAKE_SOURCE_DIR}/bench/drills_bench.cpp LIBS tutor_env tutor_core typing)
add_dependencies(bench_drills szlc code_table article_data)
