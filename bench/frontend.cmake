# Whole-process figures: start-up and memory of the tutor headless and in a
# window, and the cost of one key in the window; zlv_measure takes the same
# figures of any command for scripts/measure-peers.sh.
add_library(proc_measure STATIC ${CMAKE_CURRENT_LIST_DIR}/proc_measure.cpp)
target_include_directories(proc_measure PUBLIC ${CMAKE_CURRENT_LIST_DIR})
add_executable(zlv_measure ${CMAKE_CURRENT_LIST_DIR}/measure_main.cpp)
target_link_libraries(zlv_measure PRIVATE proc_measure)

zlv_bench(startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp LIBS proc_measure)
add_dependencies(bench_startup tutor font_data)
zlv_bench(window SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp LIBS tutor_env tutor_core)
add_dependencies(bench_window code_table)
