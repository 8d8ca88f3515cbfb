# Input-code engine: searches and keystrokes beside plain passes over the table.
zlv_bench(engine SOURCES ${CMAKE_SOURCE_DIR}/bench/engine_bench.cpp LIBS tutor_env tutor_core szlfile)
