# Filled outlines go through the GLU tessellator.
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
target_sources(quenwickcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/polygontessellator.cpp ${CMAKE_CURRENT_LIST_DIR}/polygontessellator.h
  ${CMAKE_CURRENT_LIST_DIR}/textureprojection.cpp ${CMAKE_CURRENT_LIST_DIR}/textureprojection.h)
target_link_libraries(quenwickcore PUBLIC PkgConfig::GLU)
