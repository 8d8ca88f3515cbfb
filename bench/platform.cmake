# Turning display memory into the RGB frame a front end shows.
zlv_bench(platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_bench.cpp LIBS tutor_env tutor_core)
