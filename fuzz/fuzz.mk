# The library under bad input and over long runs (fuzz/README.md):
#   make fuzz [FUZZ_SECONDS=60]   libFuzzer over the loaded library, ASan + UBSan
#   make test-asan                the whole test suite with ASan + UBSan, leak checks on
#   make valgrind                 memcheck over load, ten thousand frames and unload

FUZZ_BUILD     ?= build-fuzz
FUZZ_SECONDS   ?= 60
FUZZ_FLAGS     ?=
ASAN_BUILD     ?= build-asan
ASAN_CMAKE_FLAGS ?=
VALGRIND_BUILD ?= build-valgrind

.PHONY: fuzz fuzz-build test-asan valgrind

fuzz-build:
	@bash cmake/deps.sh base fuzz
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/seeds $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/artifacts
	$(FUZZ_BUILD)/quorvane_fuzz_seeds $(FUZZ_BUILD)/seeds

# New inputs go to $(FUZZ_BUILD)/corpus (kept between runs, outside git); a crashing
# input lands in $(FUZZ_BUILD)/artifacts and fails the target.
fuzz: fuzz-build
	$(FUZZ_BUILD)/quorvane_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -dict=fuzz/quorvane.dict -artifact_prefix=$(FUZZ_BUILD)/artifacts/ $(FUZZ_FLAGS) \
	    $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/seeds

# Any sanitizer report ends the test that raised it, and fails it. An allocation too
# large to be had returns null, as malloc does outside the sanitizer, so that the
# library's handling of a failed allocation is what gets tested. GCC's
# maybe-uninitialized warning misfires on libstdc++'s <regex> under ASan; it alone is
# off in this build.
test-asan:
	@bash cmake/deps.sh base tools
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON \
	    -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized $(ASAN_CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:allocator_may_return_null=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Invalid reads and writes and definitely lost bytes fail; Qt's still-reachable
# blocks do not.
valgrind:
	@bash cmake/deps.sh base valgrind
	cmake -S . -B $(VALGRIND_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TOOLS=OFF
	cmake --build $(VALGRIND_BUILD) -j $(JOBS) --target driver_memcheck
	valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
	    --show-leak-kinds=definite --track-origins=yes \
	    $(VALGRIND_BUILD)/tests/driver_memcheck
