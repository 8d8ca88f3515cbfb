# Code-table file library (shared with the table generator) and the szlc compiler.
add_library(szlfile STATIC ${CMAKE_SOURCE_DIR}/tools/szlfile.cpp)
# The file's layout and checks are the tutor's own (tutor/zlv_file.h).
target_include_directories(szlfile PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/tutor)

add_executable(szlc ${CMAKE_SOURCE_DIR}/tools/szlc.cpp ${CMAKE_SOURCE_DIR}/tools/szlc_stats.cpp
               ${CMAKE_SOURCE_DIR}/tools/szlc_export.cpp)
target_link_libraries(szlc PRIVATE szlfile)
target_compile_definitions(szlc PRIVATE ZLV_VERSION="${PROJECT_VERSION}")
