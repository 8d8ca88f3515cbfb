# Text drawing of the display foundation.
zlv_bench(hanzi SOURCES ${CMAKE_SOURCE_DIR}/bench/hanzi_bench.cpp LIBS tutor_env tutor_core)
