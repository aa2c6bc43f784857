# `make bench`: the library and quorvane_bench in a Release build of their own, then
# the run. Flags for the benchmark program go in BENCH_ARGS, for instance
#   make bench BENCH_ARGS=--benchmark_filter=incomplete
BUILD_BENCH ?= build-bench
BENCH_ARGS ?=

.PHONY: bench

bench:
	@bash cmake/deps.sh base bench
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON \
	    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_TOOLS=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target quorvane_bench
	@lscpu 2>/dev/null | grep -E '^(Model name|CPU\(s\)|Core\(s\) per socket|Thread\(s\) per core):' || true
	$(BUILD_BENCH)/bench/quorvane_bench $(BENCH_ARGS)
