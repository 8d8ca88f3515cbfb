# The Zelvan table generator: the rules as a library (the tests link them) and
# the command that writes data/zelvan-*.txt.
add_library(zlvgen_lib STATIC ${CMAKE_SOURCE_DIR}/tools/zlvgen.cpp ${CMAKE_SOURCE_DIR}/tools/zlvstrokes.cpp)
target_include_directories(zlvgen_lib PUBLIC ${CMAKE_SOURCE_DIR}/tools)

add_executable(zlvgen ${CMAKE_SOURCE_DIR}/tools/zlvgen_main.cpp)
target_link_libraries(zlvgen PRIVATE zlvgen_lib)

# Stroke-order figures of the code table against stroke data.
add_executable(zlvstrokes ${CMAKE_SOURCE_DIR}/tools/zlvstrokes_main.cpp)
target_link_libraries(zlvstrokes PRIVATE zlvgen_lib)
