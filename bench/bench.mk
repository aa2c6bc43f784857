# `make bench`: the library, quorvane_bench and the stand-in host in a Release build of
# their own, then the runs: the per-call figures (with the compute-only comparison),
# then the host's round trip over a pseudo-terminal. Flags for quorvane_bench go in
# BENCH_ARGS, for instance
#   make bench BENCH_ARGS=--benchmark_filter=incomplete
# and for the round trip in PTY_ARGS (--requests N, default 1000).
BUILD_BENCH ?= build-bench
BENCH_ARGS ?=
PTY_ARGS ?=

.PHONY: bench

bench:
	@bash cmake/deps.sh base tools bench
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON \
	    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_TOOLS=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target quorvane_bench quorvane_pty_roundtrip
	@lscpu 2>/dev/null | grep -E '^(Model name|CPU\(s\)|Core\(s\) per socket|Thread\(s\) per core):' || true
	$(BUILD_BENCH)/bench/quorvane_bench $(BENCH_ARGS)
	$(BUILD_BENCH)/bench/quorvane_pty_roundtrip $(PTY_ARGS)
