# `make bench`: the library, quorvane_bench and the stand-in host in a Release build of
# their own, then the runs: the per-call figures (with the compute-only comparison),
# then the host's round trip over a pseudo-terminal. Flags for quorvane_bench go in
# BENCH_ARGS, for instance
#   make bench BENCH_ARGS=--benchmark_filter=incomplete
# and for the round trip in PTY_ARGS (--requests N, default 1000), for the faults'
# timing in FAULT_TIMING_ARGS (--requests N, default 60).
BUILD_BENCH ?= build-bench
BENCH_ARGS ?=
PTY_ARGS ?=
FAULT_TIMING_ARGS ?=

.PHONY: bench

bench:
	@bash cmake/deps.sh base tools bench
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON \
	    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_TOOLS=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target quorvane_bench quorvane_pty_roundtrip quorvane_fault_timing
	@lscpu 2>/dev/null | grep -E '^(Model name|CPU\(s\)|Core\(s\) per socket|Thread\(s\) per core):' || true
	$(BUILD_BENCH)/bench/quorvane_bench $(BENCH_ARGS)
	$(BUILD_BENCH)/bench/quorvane_pty_roundtrip $(PTY_ARGS)
	$(BUILD_BENCH)/bench/quorvane_fault_timing $(FAULT_TIMING_ARGS)

# `make bench-qt4-wine`: the per-call cost of the i386 Qt 4 build beside the Windows DLL
# under Wine (bench/per_call.cpp). The program is built in the build directories of
# `make test-qt4` and `make test-win32`, which must have been configured by them (run
# again here with their cached settings, so that the program's target exists); the
# DLL timed is the deliverable from `make win32`, copied beside the Windows program. The
# two programs then run in turn, PER_CALL_ROUNDS times each, and the tables are put side
# by side. Flags for both programs go in PER_CALL_ARGS, for instance
#   make bench-qt4-wine PER_CALL_ROUNDS=9 PER_CALL_ARGS="--repetitions 30 --batch-ms 40"
# Wine's server outlives the last program: stopped, as `make test-win32` does.
BUILD_QT4 ?= build-qt4
BUILD_WIN32_TESTS ?= build-win32-tests
PER_CALL_ROUNDS ?= 5
PER_CALL_ARGS ?=

.PHONY: bench-qt4-wine

bench-qt4-wine: win32
	@bash cmake/deps.sh base i386 qt4 windows
	@for dir in $(BUILD_QT4):test-qt4 $(BUILD_WIN32_TESTS):test-win32; do \
	    [ -f $${dir%%:*}/CMakeCache.txt ] || { \
	        echo "bench-qt4-wine: $${dir%%:*} is not configured; \`make $${dir##*:}\` configures it"; exit 1; }; \
	done
	cmake -S . -B $(BUILD_QT4) > /dev/null
	cmake --build $(BUILD_QT4) -j $(JOBS) --target quorvane_per_call
	cmake -S . -B $(BUILD_WIN32_TESTS) > /dev/null
	cmake --build $(BUILD_WIN32_TESTS) -j $(JOBS) --target quorvane_per_call
	@lscpu 2>/dev/null | grep -E '^(Model name|CPU\(s\)|Core\(s\) per socket|Thread\(s\) per core):' || true
	@status=0; bash bench/per_call_rounds.sh $(PER_CALL_ROUNDS) $(BUILD_QT4)/tests/quorvane_per_call \
	    "$(CURDIR)/$(BUILD_WIN32_TESTS)/wine" $(BUILD_WIN32_TESTS)/tests/quorvane_per_call.exe $(PER_CALL_ARGS) || \
	    status=$$?; \
	WINEPREFIX="$(CURDIR)/$(BUILD_WIN32_TESTS)/wine" wineserver -k 2>/dev/null; exit $$status

# `make bench-wine`: the round trip of `make bench` with the Windows host beside it:
# quorvane-host.exe and the bare Win32 floor (bench/com_floor) from `make win32` under
# Wine, each on a COM port mapped to a pseudo-terminal, asked in the same run as the
# Linux host and its floor. The prefix, with COM$(BENCH_COM) and the next port mapped,
# and the Windows programs beside the DLL and Qt, are in $(BUILD_BENCH); Wine's server
# is stopped at the end.
BENCH_COM ?= 38
BENCH_WINE = $(CURDIR)/$(BUILD_BENCH)/wine-com
BENCH_WINE_TOOLS = $(CURDIR)/$(BUILD_BENCH)/wine-tools

.PHONY: bench-wine

bench-wine: win32
	@bash cmake/deps.sh base tools bench windows qt4
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON \
	    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_TOOLS=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target quorvane_pty_roundtrip
	# The prefix is made again for other ports or a changed script (it removes the old one).
	[ $(BENCH_WINE)/.made-$(BENCH_COM) -nt tests/host_wine_prefix.sh ] || \
	    { bash tests/host_wine_prefix.sh $(BENCH_WINE) $(CURDIR)/$(BUILD_BENCH)/com-devices \
	    $(BENCH_COM) $$(($(BENCH_COM) + 1)) && touch $(BENCH_WINE)/.made-$(BENCH_COM); }
	@prefix=$$(bash cmake/qt4.sh win32) && mkdir -p $(BENCH_WINE_TOOLS) && \
	cp $(BUILD_WIN32)/host/quorvane-host.exe $(BUILD_WIN32)/bench/quorvane_com_floor.exe $(BUILD_WIN32)/Quorvane.dll \
	    $$prefix/bin/*.dll $(BENCH_WINE_TOOLS)/
	@lscpu 2>/dev/null | grep -E '^(Model name|CPU\(s\)|Core\(s\) per socket|Thread\(s\) per core):' || true
	@WINEPREFIX=$(BENCH_WINE) wineserver -p30 </dev/null >/dev/null 2>&1; status=0; \
	$(BUILD_BENCH)/bench/quorvane_pty_roundtrip $(PTY_ARGS) \
	    --wine $(BENCH_WINE_TOOLS) $(BENCH_WINE) $(CURDIR)/$(BUILD_BENCH)/com-devices $(BENCH_COM) || status=$$?; \
	WINEPREFIX=$(BENCH_WINE) wineserver -k 2>/dev/null; exit $$status
