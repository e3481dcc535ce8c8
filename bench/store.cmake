# Mail list of a large folder and the quick search over its bodies, each against the bare
# client library.
# Needs a MariaDB socket (argument or ZEL_BENCH_DB_SOCKET); store_bench.sh starts one.
add_executable(store_list_bench store_list_bench.cpp)
target_link_libraries(store_list_bench PRIVATE zelcore PkgConfig::MARIADB)
target_compile_definitions(store_list_bench PRIVATE
  ZEL_INITTBL_SQL="${PROJECT_SOURCE_DIR}/src/core/store/inittbl.sql")
