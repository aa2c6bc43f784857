# Front door for the CMake build. Every target first makes sure the Debian packages
# it needs are installed (see cmake/deps.sh).

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CONFIG  ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: all build test demo clean deps

all: build

deps:
	@bash cmake/deps.sh base

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	$(BUILD)/host/quorvane-demo

clean:
	rm -rf $(BUILD)
