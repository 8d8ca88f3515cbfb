# The shell: a menu key and a reader step, presented as a window does.
zlv_bench(shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp LIBS tutor_env tutor_core)
add_dependencies(bench_shell font_data help_data)
# The register at scale: the ranking, the leaderboard of 100,000 learners,
# the warning sound's memory.
zlv_bench(records SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_bench.cpp LIBS tutor_env tutor_core)
add_dependencies(bench_records font_data code_table help_data)
