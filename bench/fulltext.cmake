# The full-text index on a filled store: searches with and without it, its build time and
# size (bench/fulltext_bench.sh fills a store of its own; or give a filled store's socket and
# database).
add_executable(fulltext_bench fulltext_bench.cpp)
target_include_directories(fulltext_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fulltext_bench PRIVATE zelcore PkgConfig::MARIADB)
target_compile_definitions(fulltext_bench PRIVATE
  ZEL_INITTBL_SQL="${PROJECT_SOURCE_DIR}/src/core/store/inittbl.sql")
