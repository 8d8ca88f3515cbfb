# Writes OUT/index.html from PAGE with the bytes of the files it loads.
#   cmake -DPAGE=index.html -DOUT=DIR -P page_bytes.cmake
set(ZLV_PAGE_BYTES 0)
foreach(f tutor.js tutor.wasm tutor.data)
  file(SIZE ${OUT}/${f} n)
  math(EXPR ZLV_PAGE_BYTES "${ZLV_PAGE_BYTES} + ${n}")
endforeach()
configure_file(${PAGE} ${OUT}/index.html @ONLY)
