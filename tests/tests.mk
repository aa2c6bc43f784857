# The test suite on the host's own Qt and platform:
#   make test-qt4     the library and the whole suite for i386 Linux against Qt 4.8.7
#                     (built by cmake/qt4.sh; all but the QtSerialPort tools)
#   make test-win32   the GoogleTest suites and quorvane-check for 32-bit Windows, run
#                     under Wine against the deliverable from `make win32`
#   make test-win32-mingw44, make test-win32-msvc (both: make test-win32-flavours)
#                     the same beside a MinGW GCC 4.4 host's Qt and an MSVC host's

BUILD_QT4         ?= build-qt4
BUILD_WIN32_TESTS ?= build-win32-tests

.PHONY: test-qt4 test-win32

# The i386 toolchain takes the Qt 4 prefix as an extra find root; FindQt4 asks its qmake.
test-qt4:
	@bash cmake/deps.sh base i386 qt4 llvm
	@prefix=$$(bash cmake/qt4.sh linux32) && \
	cmake -S . -B $(BUILD_QT4) -DCMAKE_BUILD_TYPE=$(CONFIG) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DQUORVANE_EXTRA_FIND_ROOT="$$prefix" \
	    -DQT_QMAKE_EXECUTABLE="$$prefix/bin/qmake" -DQUORVANE_QT_MAJOR=4 -DQUORVANE_BUILD_TOOLS=OFF
	cmake --build $(BUILD_QT4) -j $(JOBS)
	ctest --test-dir $(BUILD_QT4) --output-on-failure -j $(JOBS)

# GoogleTest needs the posix-threads compiler; the programs load $(BUILD_WIN32)/Quorvane.dll
# and run $(BUILD_WIN32)/host/quorvane-check.exe, copied beside QtCore4.dll. The
# Windows quorvane-host.exe and quorvane-master.exe from $(BUILD_WIN32)/host run on
# COM ports against the Linux tools, built for that in $(BUILD_WIN32_LINUX_TOOLS). Wine's
# servers outlive the last program (tests/wine_run.sh keeps them 30 seconds): stopped,
# so nothing is left.
BUILD_WIN32_LINUX_TOOLS ?= $(BUILD_WIN32_TESTS)-linux-tools
test-win32: win32
	@bash cmake/deps.sh base tools windows flavours qt4
	cmake -S . -B $(BUILD_WIN32_LINUX_TOOLS) -DCMAKE_BUILD_TYPE=$(CONFIG) -DQUORVANE_BUILD_TESTS=OFF \
	    -DQUORVANE_BUILD_TOOLS=ON
	cmake --build $(BUILD_WIN32_LINUX_TOOLS) -j $(JOBS) --target quorvane-host quorvane-master
	@prefix=$$(bash cmake/qt4.sh win32) && \
	cmake -S . -B $(BUILD_WIN32_TESTS) -DCMAKE_BUILD_TYPE=$(CONFIG) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DQUORVANE_MINGW_THREADS=posix \
	    -DQUORVANE_QT4_PREFIX="$$prefix" -DQUORVANE_QT_MAJOR=4 -DQUORVANE_BUILD_TOOLS=OFF \
	    -DQUORVANE_TEST_LIBRARY="$(CURDIR)/$(BUILD_WIN32)/Quorvane.dll" \
	    -DQUORVANE_TEST_CHECK_PROGRAM="$(CURDIR)/$(BUILD_WIN32)/host/quorvane-check.exe" \
	    -DQUORVANE_TEST_WIN_TOOLS="$(CURDIR)/$(BUILD_WIN32)/host" \
	    -DQUORVANE_TEST_LINUX_TOOLS="$(CURDIR)/$(BUILD_WIN32_LINUX_TOOLS)/host"
	cmake --build $(BUILD_WIN32_TESTS) -j $(JOBS)
	@status=0; ctest --test-dir $(BUILD_WIN32_TESTS) --output-on-failure -j $(JOBS) || status=$$?; \
	WINEPREFIX="$(CURDIR)/$(BUILD_WIN32_TESTS)/wine" wineserver -k 2>/dev/null; \
	WINEPREFIX="$(CURDIR)/$(BUILD_WIN32_TESTS)/wine-com" wineserver -k 2>/dev/null; exit $$status

# The same Windows suites beside the Qt of the two other kinds of host
# (tests/win32_flavours/README.md), against the deliverable from `make win32`:
#   make test-win32-mingw44   a MinGW GCC 4.4 build's QtCore4.dll (`this` on the stack)
#   make test-win32-msvc      an MSVC 2008 build's (MSVC's names, msvcr90.dll), with
#                             the test programs on msvcr90.dll as that host is
# Each in its own build folder, $(BUILD_WIN32_TESTS)-FLAVOUR, with its own Wine prefix;
# the COM port tests run in test-win32 alone.
WIN32_FLAVOURS := mingw44 msvc
.PHONY: test-win32-flavours $(addprefix test-win32-,$(WIN32_FLAVOURS))
test-win32-flavours: $(addprefix test-win32-,$(WIN32_FLAVOURS))
$(addprefix test-win32-,$(WIN32_FLAVOURS)): test-win32-%: win32
	@bash cmake/deps.sh base windows flavours qt4
	@prefix=$$(bash cmake/qt4.sh win32) && \
	cmake -S . -B $(BUILD_WIN32_TESTS)-$* -DCMAKE_BUILD_TYPE=$(CONFIG) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DQUORVANE_MINGW_THREADS=posix \
	    -DQUORVANE_QT4_PREFIX="$$prefix" -DQUORVANE_QT_MAJOR=4 -DQUORVANE_BUILD_TOOLS=OFF \
	    -DQUORVANE_WIN32_FLAVOUR=$* \
	    -DQUORVANE_TEST_LIBRARY="$(CURDIR)/$(BUILD_WIN32)/Quorvane.dll" \
	    -DQUORVANE_TEST_CHECK_PROGRAM="$(CURDIR)/$(BUILD_WIN32)/host/quorvane-check.exe"
	cmake --build $(BUILD_WIN32_TESTS)-$* -j $(JOBS)
	@status=0; ctest --test-dir $(BUILD_WIN32_TESTS)-$* --output-on-failure -j $(JOBS) || status=$$?; \
	WINEPREFIX="$(CURDIR)/$(BUILD_WIN32_TESTS)-$*/wine" wineserver -k 2>/dev/null; exit $$status
