# The shell: a menu key and a reader step, presented as a window does.
zlv_bench(shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp LIBS tutor_env tutor_core)
add_dependencies(bench_shell font_data help_data)
