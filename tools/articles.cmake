# mktext: builds the articles file testtext.txt from data/articles/*.txt.
add_executable(mktext ${CMAKE_SOURCE_DIR}/tools/mktext.cpp)
target_link_libraries(mktext PRIVATE szlfile)
