# Front door for the CMake build. Every target first makes sure the Debian packages
# it needs are installed (cmake/deps.sh): as root it installs them, otherwise it
# prints the command that does.

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CONFIG  ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: all build test demo clean deps

all: build

deps:
	@bash cmake/deps.sh base tools web terminals

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-* dist

# Each area brings its own targets.
include cmake/targets.mk
include tools/tools.mk
-include tests/tests.mk
-include fuzz/fuzz.mk
-include bench/bench.mk
