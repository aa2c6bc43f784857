# Build paths beyond the default one: the host's 32-bit layout, the deliverable for the
# host's platform (32-bit Windows, Qt 4.8.7) and its checks and package.

BUILD32 ?= build-i386

# A build's time is its commit's: the compilers, the linker's PE time stamps, strip and
# the zip take SOURCE_DATE_EPOCH, so that one commit builds the same bytes in any clone,
# in any folder, at any time (make check-reproducible). Qt 4.8.7's build has a time of
# its own (cmake/qt4.sh).
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif
LIBRARY_SOURCES := $(wildcard interface/*.cpp driver/*.cpp protocol/*.cpp)
QT4_LAYOUT_SOURCES := qt4/qt4_runtime.cpp qt4/qt4_values.cpp qt4/qt4_runtime_posix.cpp

.PHONY: test32 check-pedantic win32 check-windows-exports dist check-reproducible

# The library, the tools and the whole test suite for i386 (pointers and Qt handles
# 4 bytes, as in the host).
test32:
	@bash cmake/deps.sh base tools i386
	cmake -S . -B $(BUILD32) -DCMAKE_BUILD_TYPE=$(CONFIG) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DQUORVANE_BUILD_TOOLS=ON
	cmake --build $(BUILD32) -j $(JOBS)
	ctest --test-dir $(BUILD32) --output-on-failure -j $(JOBS)

# Every library source on its own, as strict ISO C++11; Qt's headers are system headers.
# Against Qt 5, and (i386, without exceptions, as the DLL is built) over Qt 4's layout
# with Qt 4.8.7's headers.
check-pedantic:
	@bash cmake/deps.sh base i386 qt4
	@set -e; qt="$$(pkg-config --cflags Qt5Core | sed 's/-I/-isystem /g')"; \
	qt4="$$(bash cmake/qt4.sh linux32)/include"; \
	for f in $(LIBRARY_SOURCES); do \
	    echo "c++11 -pedantic: $$f"; \
	    $(CXX) -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fPIC -fsyntax-only $$qt $$f; \
	    $(CXX) -m32 -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fPIC -fsyntax-only \
	        $$(echo "$$qt" | sed 's/x86_64-linux-gnu/i386-linux-gnu/g') $$f; \
	done; \
	for f in $(LIBRARY_SOURCES) $(QT4_LAYOUT_SOURCES); do \
	    echo "c++11 -pedantic, Qt 4 layout: $$f"; \
	    $(CXX) -m32 -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fPIC -fsyntax-only -fno-exceptions \
	        -DQUORVANE_QT4_LAYOUT -isystem $$qt4 -isystem $$qt4/QtCore $$f; \
	done

# Quorvane.dll for the host: MinGW-w64 i686 against Qt 4.8.7 built from source by
# cmake/qt4.sh (its prefix is cached outside the clone), release, no tests; with
# quorvane-host.exe and quorvane-master.exe in $(BUILD_WIN32)/host.
BUILD_WIN32 ?= build-win32
win32:
	@bash cmake/deps.sh base windows qt4
	@prefix=$$(bash cmake/qt4.sh win32) && \
	cmake -S . -B $(BUILD_WIN32) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DQUORVANE_QT4_PREFIX="$$prefix" \
	    -DQUORVANE_QT_MAJOR=4 -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_TOOLS=ON
	@# The linker stamps each binary with SOURCE_DATE_EPOCH: one linked at another
	@# commit's time is linked again, as a fresh clone links it.
	@stamp=$(BUILD_WIN32)/source-date-epoch; \
	if [ "$$(cat $$stamp 2>/dev/null)" != "$$SOURCE_DATE_EPOCH" ]; then \
	    rm -f $(WIN32_DLL) $(BUILD_WIN32)/host/*.exe; echo "$$SOURCE_DATE_EPOCH" > $$stamp; \
	fi
	cmake --build $(BUILD_WIN32) -j $(JOBS)

# The built Quorvane.dll exports exactly the thirteen entry points, undecorated (a
# __stdcall slip shows as DataCom@8), and the constructor; it imports nothing from
# QtCore4.dll (the host's Qt is bound at run time) and only Windows' own DLLs and the
# system's C runtime, since the compiler's runtime is linked in; so does
# quorvane-check.exe. Its version resource carries the project's version and the commit
# built (0.1.0+g and twelve hex digits). The tools
# link Qt as a Qt program does: QtCore4.dll besides.
WIN32_OBJDUMP ?= i686-w64-mingw32-objdump
WIN32_DLL = $(BUILD_WIN32)/Quorvane.dll
check-windows-exports: win32
	@$(WIN32_OBJDUMP) -p $(WIN32_DLL) > $(BUILD_WIN32)/objdump-p.txt
	@sed -n '/Ordinal\/Name Pointer/,/^$$/s/^[[:space:]]*\[ *[0-9]*\] //p' $(BUILD_WIN32)/objdump-p.txt | \
	    sort > $(BUILD_WIN32)/exports.txt
	@printf '%s\n' SetComInfo FlashLocalRegister RegistCallBackFuncIntf DataCom ComCommunication \
	    GetRegisterData SetRegisterData ReCreatReadVarList AddListReadVar AddListWriteVar \
	    AddListOnceReadVar PLCAddressChangeIntef QueryFinishFlag _ZN8QuorvaneC1Ev _ZN8QuorvaneC2Ev \
	    '??0Quorvane@@QAE@XZ' | \
	    sort > $(BUILD_WIN32)/exports-expected.txt
	@sed -n 's/^[[:space:]]*DLL Name: //p' $(BUILD_WIN32)/objdump-p.txt | sort > $(BUILD_WIN32)/imports.txt
	@printf '%s\n' KERNEL32.dll msvcrt.dll | sort > $(BUILD_WIN32)/imports-expected.txt
	@printf '%s\n' QtCore4.dll KERNEL32.dll msvcrt.dll | sort > $(BUILD_WIN32)/tool-imports-expected.txt
	@i686-w64-mingw32-windres -i $(WIN32_DLL) -O rc > $(BUILD_WIN32)/resources.rc
	@ok=yes; \
	diff -u $(BUILD_WIN32)/exports-expected.txt $(BUILD_WIN32)/exports.txt || \
	    { echo "check-windows-exports: the export table differs (above)"; ok=no; }; \
	diff -u $(BUILD_WIN32)/imports-expected.txt $(BUILD_WIN32)/imports.txt || \
	    { echo "check-windows-exports: the imported DLLs differ (above)"; ok=no; }; \
	commit=$$(git rev-parse HEAD 2>/dev/null | cut -c1-12); \
	for field in FileVersion ProductVersion; do \
	    grep -qE "VALUE \"$$field\", \"$(QUORVANE_VERSION)\+g$$commit(\.modified)?\"" $(BUILD_WIN32)/resources.rc || \
	        { echo "check-windows-exports: no $$field $(QUORVANE_VERSION)+g$$commit in the version resource: $$(grep "$$field" $(BUILD_WIN32)/resources.rc)"; ok=no; }; \
	done; \
	$(WIN32_OBJDUMP) -p $(BUILD_WIN32)/host/quorvane-check.exe | sed -n 's/^[[:space:]]*DLL Name: //p' | sort > $(BUILD_WIN32)/quorvane-check-imports.txt; \
	diff -u $(BUILD_WIN32)/imports-expected.txt $(BUILD_WIN32)/quorvane-check-imports.txt || \
	    { echo "check-windows-exports: quorvane-check.exe imports other DLLs (above)"; ok=no; }; \
	for tool in quorvane-host quorvane-master; do \
	    $(WIN32_OBJDUMP) -p $(BUILD_WIN32)/host/$$tool.exe | sed -n 's/^[[:space:]]*DLL Name: //p' | sort > $(BUILD_WIN32)/$$tool-imports.txt; \
	    diff -u $(BUILD_WIN32)/tool-imports-expected.txt $(BUILD_WIN32)/$$tool-imports.txt || \
	        { echo "check-windows-exports: $$tool.exe imports other DLLs (above)"; ok=no; }; \
	done; \
	[ $$ok = yes ] && echo "check-windows-exports: $(WIN32_DLL) exports exactly the entry points and the constructor, imports $$(tr '\n' ' ' < $(BUILD_WIN32)/imports.txt)(no QtCore4.dll) and is version $(QUORVANE_VERSION)+g$$commit; quorvane-check.exe imports the same DLLs, the tools QtCore4.dll besides"

# The package for integrators, laid out to run where it is unpacked: driver/ with the
# DLL and its check, for the host's folder; bench/ with the same two, the bench tools,
# the QtCore4.dll they were built against with its runtime DLLs, Qt's licence and the
# changes made to its source, unit.ini and the tools' manual (made from tools/README.md
# by cmake/manual_text.py), for a machine without the host (cmake/dist_bench.sh); a
# README and checksums of every file, the texts with CR LF lines. The zip is checked as
# a user unpacks it, with Wine runs of README.txt's commands (tests/dist_test.sh), and
# kept as .zip.failed when it falls short. The zip is the same bytes from any clone of the commit:
# its entries in one order, every file's time the commit's (in UTC) and mode 644, no
# directory entries or extra fields.
QUORVANE_VERSION := $(shell sed -n 's/^project.Quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DIST_DIR ?= dist
DIST_NAME = Quorvane-$(QUORVANE_VERSION)-win32-qt4.8
DIST_DRIVER = $(WIN32_DLL) $(BUILD_WIN32)/host/quorvane-check.exe
DIST_BENCH = $(DIST_DRIVER) $(BUILD_WIN32)/host/quorvane-host.exe $(BUILD_WIN32)/host/quorvane-master.exe
dist: check-windows-exports
	@bash cmake/deps.sh windows dist
	@for f in $(DIST_BENCH) $(BUILD_WIN32)/README.txt; do [ -f $$f ] || { echo "dist: $$f was not built"; exit 1; }; done
	rm -rf $(DIST_DIR)/$(DIST_NAME) $(DIST_DIR)/$(DIST_NAME).zip
	mkdir -p $(DIST_DIR)/$(DIST_NAME)/driver $(DIST_DIR)/$(DIST_NAME)/bench
	cp $(DIST_DRIVER) $(DIST_DIR)/$(DIST_NAME)/driver/
	cp $(DIST_BENCH) $(DIST_DIR)/$(DIST_NAME)/bench/
	cp $(BUILD_WIN32)/README.txt $(DIST_DIR)/$(DIST_NAME)/
	python3 cmake/manual_text.py tools/README.md . > $(DIST_DIR)/$(DIST_NAME)/bench/MANUAL.txt
	@commit=$$(git rev-parse HEAD 2>/dev/null || echo unknown); \
	[ -z "$$(git status --porcelain 2>/dev/null)" ] || commit="$$commit (and changes not committed)"; \
	sed -i "s/@QUORVANE_COMMIT@/$$commit/" $(DIST_DIR)/$(DIST_NAME)/README.txt
	@prefix=$$(bash cmake/qt4.sh win32) && bash cmake/dist_bench.sh $(DIST_DIR)/$(DIST_NAME)/bench "$$prefix" $(BUILD_WIN32)/unit.ini
	@# SHA256SUMS as sha256sum writes it, with Windows line ends: sha256sum -c takes those too.
	cd $(DIST_DIR)/$(DIST_NAME) && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum | sed 's/$$/\r/' > ../SHA256SUMS.tmp && \
	    mv ../SHA256SUMS.tmp SHA256SUMS
	@[ -n "$$SOURCE_DATE_EPOCH" ] || { echo "dist: no SOURCE_DATE_EPOCH (not a git clone): set it to the release's time"; exit 1; }
	cd $(DIST_DIR) && find $(DIST_NAME) -type d -exec chmod 755 {} + && find $(DIST_NAME) -type f -exec chmod 644 {} + && \
	    find $(DIST_NAME) -exec touch -h -d @$$SOURCE_DATE_EPOCH {} + && \
	    find $(DIST_NAME) -type f | LC_ALL=C sort | TZ=UTC0 zip -q -X -D -@ $(DIST_NAME).zip
	rm -rf $(DIST_DIR)/$(DIST_NAME)
	@bash tests/dist_test.sh $(DIST_DIR)/$(DIST_NAME).zip || { mv $(DIST_DIR)/$(DIST_NAME).zip $(DIST_DIR)/$(DIST_NAME).zip.failed; exit 1; }
	@zip -sf $(DIST_DIR)/$(DIST_NAME).zip

# The release built twice from the commit, in two fresh clones in folders of different
# depth with a Qt cache each, and compared byte for byte (cmake/reproduce_release.sh);
# the zip of `make dist` in this tree joins the comparison when the tree is clean.
check-reproducible: dist
	@bash cmake/reproduce_release.sh $(DIST_DIR)/$(DIST_NAME).zip
