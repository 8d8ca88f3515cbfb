# mktext on small sources, and the bundled build/data/testtext.txt.
zlv_gtest(mktext_test SOURCES ${CMAKE_SOURCE_DIR}/tests/mktext_test.cpp LIBS szlfile)
add_dependencies(mktext_test mktext article_data)
