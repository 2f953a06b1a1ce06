# The two commands: `make run` sets up, builds and runs the Linux program (`make run-windows` the
# Windows one under Wine); `make test` sets up, builds and runs every test on both targets, and replays
# each fuzz target's committed corpus. `make soak` runs the long soak of the Windows program (a day's
# use without leaks, a few minutes); `make test` runs a tenth of it. `make fuzz` runs each fuzz
# target for FUZZ_SECONDS.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

.PHONY: setup run run-windows test build build-linux build-windows build-fuzz test-linux \
	test-windows test-fuzz soak fuzz bench format clean package screenshots

# Settings of the Windows package, passed to CMake only when given on the command line (e.g.
# `make package SIGN_CERT=/secure/cert.p12 SIGN_PASSWORD_FILE=/secure/cert.pass`); CMake keeps them
# in its cache until set again (an empty value switches signing or the loader off again).
PACKAGE_SETTINGS := SIGN_CERT SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL WEBVIEW2_LOADER WEBVIEW2_LOADER_LICENSE
WINDOWS_CACHE := $(foreach v,$(PACKAGE_SETTINGS),$(if $(filter command line,$(origin $(v))),"-DCORVANE_$(v)=$($(v))"))

setup:
	@bash cmake/setup.sh

build-linux: setup
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)

build-windows: setup
	cmake --preset windows $(WINDOWS_CACHE) >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The fuzz targets: a third configuration, built with clang and the sanitizers.
build-fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

build: build-linux build-windows

test-linux: build-linux
	ctest --preset linux -j $(JOBS)

test-windows: build-windows
	ctest --preset windows -LE soak

soak: build-windows
	ctest --preset windows -L soak

# The fuzz targets' deterministic check: every committed corpus input once.
test-fuzz: build-fuzz
	ctest --preset fuzz -j $(JOBS) --no-tests=error

# Open-ended fuzzing: each target for FUZZ_SECONDS, from its corpus and earlier finds.
fuzz: build-fuzz
	bash tests/fuzz/run.sh build/fuzz/bin $(FUZZ_SECONDS)

# Both packages into build/packages/: the Windows Installer package and the Debian package.
package: setup
	cmake --preset windows $(WINDOWS_CACHE) >/dev/null
	cmake --build --preset windows -j $(JOBS) --target package-msi
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target package-deb

# Both targets run even when the first fails; the exit status tells whether all passed.
# The packages are built after the build (never beside it: both would use the same build folders).
test: build build-fuzz
	@$(MAKE) --no-print-directory package
	@status=0; \
	ctest --preset linux -j $(JOBS) --no-tests=error || status=1; \
	ctest --preset windows -LE soak --no-tests=error || status=1; \
	ctest --preset fuzz -j $(JOBS) --no-tests=error || status=1; \
	exit $$status

run: setup
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target brevant-portal-tray
	bash cmake/run-linux.sh build/linux/bin/brevant-portal-tray

run-windows: build-windows
	bash cmake/run-windows.sh build/windows/bin/brevant-portal-tray.exe

bench: build
	bash bench/run.sh

# The documentation's pictures (docs/images/), taken from the real Linux program on a real XFCE
# panel under Xvfb and optimised; commit the PNGs it changes.
screenshots: setup
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target brevant-portal-tray brevant-portal-tray-card
	bash tests/linux/run-in-xvfb.sh /usr/bin/python3 tests/tools/screenshots.py build/linux/bin docs/images

# Rewrites our C++ files as clang-format makes them; `make test` fails while one differs.
format:
	bash cmake/check-format.sh --fix

clean:
	rm -rf build
