# Build paths beyond the default one: the host's 32-bit layout, and the checks that
# keep the library buildable by the host's own Qt 4 toolchain.

BUILD32 ?= build-i386
LIBRARY_SOURCES := $(wildcard interface/*.cpp driver/*.cpp protocol/*.cpp)

.PHONY: test32 check-pedantic check-qt4-option

# The library, the tools and the whole test suite for i386 (pointers and Qt handles
# 4 bytes, as in the host).
test32:
	@bash cmake/deps.sh base i386
	cmake -S . -B $(BUILD32) -DCMAKE_BUILD_TYPE=$(CONFIG) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DQUORVANE_BUILD_TOOLS=ON
	cmake --build $(BUILD32) -j $(JOBS)
	ctest --test-dir $(BUILD32) --output-on-failure -j $(JOBS)

# Every library source on its own, as strict ISO C++11; Qt's headers are system headers.
check-pedantic:
	@bash cmake/deps.sh base
	@set -e; qt="$$(pkg-config --cflags Qt5Core | sed 's/-I/-isystem /g')"; \
	for f in $(LIBRARY_SOURCES); do \
	    echo "c++11 -pedantic: $$f"; \
	    $(CXX) -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fPIC -fsyntax-only $$qt $$f; \
	    $(CXX) -m32 -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fPIC -fsyntax-only \
	        $$(echo "$$qt" | sed 's/x86_64-linux-gnu/i386-linux-gnu/g') $$f; \
	done

# QUORVANE_QT_MAJOR=4 must select Qt 4 (which Debian no longer ships, so configuring
# here stops at find_package(Qt4)); anything else means the option is ignored.
check-qt4-option:
	@bash cmake/deps.sh base
	@rm -rf build-qt4-check; \
	if cmake -S . -B build-qt4-check -DQUORVANE_QT_MAJOR=4 >build-qt4-check.log 2>&1; then \
	    echo "check-qt4-option: configured without Qt 4 being installed?"; rm -rf build-qt4-check*; exit 1; \
	fi; \
	if grep -q "Qt4" build-qt4-check.log && ! grep -q "Qt5" build-qt4-check.log; then \
	    echo "check-qt4-option: QUORVANE_QT_MAJOR=4 asks for Qt 4 and only Qt 4"; rm -rf build-qt4-check*; \
	else \
	    cat build-qt4-check.log; echo "check-qt4-option: Qt 4 was not requested"; rm -rf build-qt4-check*; exit 1; \
	fi
