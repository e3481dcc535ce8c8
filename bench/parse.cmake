# Parsing hostile messages: time and peak memory per case (bench/parse_bench.sh runs it).
add_executable(parse_bench parse_bench.cpp)
target_link_libraries(parse_bench PRIVATE zelcore)
