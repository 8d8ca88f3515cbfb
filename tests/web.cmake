# The browser edition end to end (tests/web/): web_page builds the page with
# emscripten (scripts/build-web.sh), web_e2e drives it in chromium against
# the headless program. Where emscripten, chromium or playwright-core are
# missing both say so and count as skipped; on CI (CI set) they fail.
add_test(NAME web_page COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/build-web.sh ${CMAKE_BINARY_DIR})
set_tests_properties(web_page PROPERTIES FIXTURES_SETUP web_page TIMEOUT 300 SKIP_RETURN_CODE 77)
add_test(NAME web_e2e COMMAND node --test ${CMAKE_CURRENT_LIST_DIR}/web/)
set_tests_properties(web_e2e PROPERTIES FIXTURES_REQUIRED web_page TIMEOUT 180
  SKIP_REGULAR_EXPRESSION "web tests skipped:"
  ENVIRONMENT "ZLV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ZLV_DATA_DIR=${ZLV_DATA_DIR};ZLV_WEB_DIR=${CMAKE_BINARY_DIR}/web;ZLV_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
