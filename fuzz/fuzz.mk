# The library under bad input and over long runs (fuzz/README.md):
#   make fuzz [FUZZ_SECONDS=60]   libFuzzer, FUZZ_SECONDS for each of three targets:
#                                 the loaded library against Qt 5 and over Qt 4's
#                                 layout (i386, Qt 4.8.7), ASan + UBSan; the layout
#                                 classes against real Qt 4.8.7 at random, UBSan
#   make fuzz-qt5, make fuzz-qt4, make fuzz-qt4-values   one of them
#   make test-asan                the whole test suite with ASan + UBSan, leak checks on
#   make valgrind                 memcheck over load, ten thousand frames and unload
#   make valgrind-qt4             memcheck over the Qt 4 build's test programs (i386)

FUZZ_BUILD     ?= build-fuzz
FUZZ_QT4_BUILD ?= build-fuzz-qt4
FUZZ_SECONDS   ?= 60
FUZZ_FLAGS     ?=
ASAN_BUILD     ?= build-asan
ASAN_CMAKE_FLAGS ?=
VALGRIND_BUILD ?= build-valgrind
VALGRIND_QT4_BUILD ?= build-valgrind-qt4

.PHONY: fuzz fuzz-build fuzz-qt5 fuzz-qt4-build fuzz-qt4 fuzz-qt4-values fuzz-contract-qt5 fuzz-contract-qt4 \
    test-asan valgrind valgrind-qt4

fuzz-build:
	@bash cmake/deps.sh base fuzz
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/seeds $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/artifacts
	$(FUZZ_BUILD)/quorvane_fuzz_seeds $(FUZZ_BUILD)/seeds

# The same fuzz project over Qt 4's layout, as the DLL is built: i386, clang, against
# the Qt 4.8.7 of cmake/qt4.sh, which the fuzzer links as the host links its Qt.
fuzz-qt4-build:
	@bash cmake/deps.sh base fuzz qt4
	@prefix=$$(bash cmake/qt4.sh linux32) && \
	cmake -S fuzz -B $(FUZZ_QT4_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i386-linux-clang.cmake -DQUORVANE_EXTRA_FIND_ROOT="$$prefix" \
	    -DQT_QMAKE_EXECUTABLE="$$prefix/bin/qmake" -DQUORVANE_QT_MAJOR=4
	cmake --build $(FUZZ_QT4_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_QT4_BUILD)/seeds $(FUZZ_QT4_BUILD)/corpus $(FUZZ_QT4_BUILD)/artifacts \
	    $(FUZZ_QT4_BUILD)/values-seeds $(FUZZ_QT4_BUILD)/values-corpus
	$(FUZZ_QT4_BUILD)/quorvane_fuzz_seeds $(FUZZ_QT4_BUILD)/seeds
	$(FUZZ_QT4_BUILD)/qt4_values_fuzz_seeds $(FUZZ_QT4_BUILD)/values-seeds

# All five, one after the other; the first finding stops make.
fuzz: fuzz-qt5 fuzz-qt4 fuzz-qt4-values fuzz-contract-qt5 fuzz-contract-qt4

# New inputs go to BUILD/corpus (BUILD/values-corpus for the values target; kept
# between runs, outside git); a crashing input lands in BUILD/artifacts and fails the
# target.
fuzz-qt5: fuzz-build
	$(FUZZ_BUILD)/quorvane_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -dict=fuzz/quorvane.dict -artifact_prefix=$(FUZZ_BUILD)/artifacts/ $(FUZZ_FLAGS) \
	    $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/seeds

fuzz-qt4: fuzz-qt4-build
	$(FUZZ_QT4_BUILD)/quorvane_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -dict=fuzz/quorvane.dict -artifact_prefix=$(FUZZ_QT4_BUILD)/artifacts/ $(FUZZ_FLAGS) \
	    $(FUZZ_QT4_BUILD)/corpus $(FUZZ_QT4_BUILD)/seeds

fuzz-qt4-values: fuzz-qt4-build
	$(FUZZ_QT4_BUILD)/qt4_values_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_QT4_BUILD)/artifacts/ $(FUZZ_FLAGS) \
	    $(FUZZ_QT4_BUILD)/values-corpus $(FUZZ_QT4_BUILD)/values-seeds

# The host's whole contract (host_contract_fuzz.cpp), against Qt 5 and over Qt 4's
# layout; it starts from its corpus alone, BUILD/contract-corpus.
fuzz-contract-qt5: fuzz-build
	mkdir -p $(FUZZ_BUILD)/contract-corpus
	$(FUZZ_BUILD)/host_contract_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -dict=fuzz/quorvane.dict -artifact_prefix=$(FUZZ_BUILD)/artifacts/ $(FUZZ_FLAGS) $(FUZZ_BUILD)/contract-corpus

fuzz-contract-qt4: fuzz-qt4-build
	mkdir -p $(FUZZ_QT4_BUILD)/contract-corpus
	$(FUZZ_QT4_BUILD)/host_contract_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -dict=fuzz/quorvane.dict -artifact_prefix=$(FUZZ_QT4_BUILD)/artifacts/ $(FUZZ_FLAGS) $(FUZZ_QT4_BUILD)/contract-corpus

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

# The Qt 4 build's test programs (i386, as make test-qt4 builds them) under memcheck,
# several at once, the longest first (fuzz/valgrind_qt4.sh); fuzz/valgrind-qt4.supp names the reports
# that are not errors. The host-contract rerun is left out: it limits its address
# space, which would limit Valgrind's; fuzz-contract-qt4 runs it under ASan.
VALGRIND_QT4_PROGRAMS = qt4_values_random_test driver_load_unload_test driver_soak_test quorvane_tests \
    driver_replay_test driver_lifecycle_test driver_memcheck driver_without_qt_test qt4_values_test
valgrind-qt4:
	@bash cmake/deps.sh base i386 qt4 llvm valgrind-i386
	@prefix=$$(bash cmake/qt4.sh linux32) && \
	cmake -S . -B $(VALGRIND_QT4_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DQUORVANE_EXTRA_FIND_ROOT="$$prefix" \
	    -DQT_QMAKE_EXECUTABLE="$$prefix/bin/qmake" -DQUORVANE_QT_MAJOR=4 -DQUORVANE_BUILD_TOOLS=OFF
	cmake --build $(VALGRIND_QT4_BUILD) -j $(JOBS) --target $(VALGRIND_QT4_PROGRAMS)
	bash fuzz/valgrind_qt4.sh $(VALGRIND_QT4_BUILD) $(JOBS) $(addprefix $(CURDIR)/$(VALGRIND_QT4_BUILD)/tests/,$(VALGRIND_QT4_PROGRAMS))
