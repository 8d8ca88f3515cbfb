# Code-table file library (shared with the table generator) and the szlc compiler.
add_library(szlfile STATIC ${CMAKE_SOURCE_DIR}/tools/szlfile.cpp)
target_include_directories(szlfile PUBLIC ${CMAKE_SOURCE_DIR}/tools)

add_executable(szlc ${CMAKE_SOURCE_DIR}/tools/szlc.cpp ${CMAKE_SOURCE_DIR}/tools/szlc_stats.cpp)
target_link_libraries(szlc PRIVATE szlfile)
