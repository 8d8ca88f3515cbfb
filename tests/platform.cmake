# The emulated machine: display memory, graphics subset, run time, headless front end.
zlv_gtest(platform_display_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_display_test.cpp LIBS tutor_platform)
zlv_gtest(platform_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_text_test.cpp LIBS tutor_platform)
zlv_gtest(platform_dos_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_dos_test.cpp LIBS tutor_platform)
# The window front end, read back from SDL's software renderer on its dummy
# video driver (no display needed).
zlv_gtest(window_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_host_test.cpp LIBS tutor_env tutor_core PkgConfig::SDL2)
add_dependencies(window_host_test tutor font_data code_table)
# The tutor in a real window on Xvfb, driven by X key events.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
zlv_gtest(window_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_e2e_test.cpp LIBS shell_e2e PkgConfig::X11)
add_dependencies(window_e2e_test tutor font_data code_table help_data article_data)
