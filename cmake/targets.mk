# Build paths beyond the default one: the host's 32-bit layout, and the checks that
# keep the library buildable by the host's own Qt 4 toolchain.

BUILD32 ?= build-i386
LIBRARY_SOURCES := $(wildcard interface/*.cpp driver/*.cpp protocol/*.cpp)

.PHONY: test32 check-pedantic check-qt4-option check-windows-exports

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

# The export macro on 32-bit Windows: a probe DLL built with MinGW must export exactly
# the thirteen names, undecorated (C linkage, cdecl), and the constructor. Qt 4 for
# Windows is not to be had here, so the library itself cannot be built this way.
WIN32_CXX ?= i686-w64-mingw32-g++-win32
WIN32_OBJDUMP ?= i686-w64-mingw32-objdump
check-windows-exports:
	@bash cmake/deps.sh windows
	@mkdir -p build-windows-check
	$(WIN32_CXX) -std=c++11 -pedantic-errors -Wall -Wextra -Werror -shared -I. \
	    -o build-windows-check/probe.dll tests/windows_exports_probe.cpp
	@$(WIN32_OBJDUMP) -p build-windows-check/probe.dll | \
	    sed -n '/Ordinal\/Name Pointer/,/^$$/s/^[[:space:]]*\[ *[0-9]*\] //p' | \
	    sort > build-windows-check/exports.txt
	@printf '%s\n' SetComInfo FlashLocalRegister RegistCallBackFuncIntf DataCom ComCommunication \
	    GetRegisterData SetRegisterData ReCreatReadVarList AddListReadVar AddListWriteVar \
	    AddListOnceReadVar PLCAddressChangeIntef QueryFinishFlag _ZN8QuorvaneC1Ev _ZN8QuorvaneC2Ev | \
	    sort > build-windows-check/expected.txt
	@if diff -u build-windows-check/expected.txt build-windows-check/exports.txt; then \
	    echo "check-windows-exports: the DLL exports exactly the entry points and the constructor"; \
	else echo "check-windows-exports: export table differs (above)"; exit 1; fi
