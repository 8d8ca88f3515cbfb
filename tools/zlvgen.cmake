# The Zelvan table generator: the rules as a library (the tests link them) and
# the command that writes data/zelvan-*.txt.
add_library(zlvgen_lib STATIC ${CMAKE_SOURCE_DIR}/tools/zlvgen.cpp)
target_include_directories(zlvgen_lib PUBLIC ${CMAKE_SOURCE_DIR}/tools)

add_executable(zlvgen ${CMAKE_SOURCE_DIR}/tools/zlvgen_main.cpp)
target_link_libraries(zlvgen PRIVATE zlvgen_lib)
