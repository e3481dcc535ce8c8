# Codec throughput against glibc iconv: run bench/codec_bench.sh (it builds the corpus).
find_package(benchmark REQUIRED)
add_executable(codec_bench codec_bench.cpp)
target_link_libraries(codec_bench PRIVATE codec benchmark::benchmark)
