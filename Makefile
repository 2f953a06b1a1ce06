# The two commands: `make run` sets up, builds and runs the Linux program (`make run-windows` the
# Windows one under Wine); `make test` sets up, builds and runs every test on both targets.
# `make soak` runs the long soak of the Windows program (a day's use without leaks, a few minutes);
# `make test` runs a tenth of it.
JOBS ?= $(shell nproc)

.PHONY: setup run run-windows test build build-linux build-windows test-linux test-windows soak bench format clean

setup:
	@bash cmake/setup.sh

build-linux: setup
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)

build-windows: setup
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

build: build-linux build-windows

test-linux: build-linux
	ctest --preset linux -j $(JOBS)

test-windows: build-windows
	ctest --preset windows -LE soak

soak: build-windows
	ctest --preset windows -L soak

# Both targets run even when the first fails; the exit status tells whether all passed.
test: build
	@status=0; \
	ctest --preset linux -j $(JOBS) || status=1; \
	ctest --preset windows -LE soak || status=1; \
	exit $$status

run: setup
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target brevant-portal-tray
	bash cmake/run-linux.sh build/linux/bin/brevant-portal-tray

run-windows: build-windows
	bash cmake/run-windows.sh build/windows/bin/brevant-portal-tray.exe

bench: build
	bash bench/run.sh

# Rewrites our C++ files as clang-format makes them; `make test` fails while one differs.
format:
	bash cmake/check-format.sh --fix

clean:
	rm -rf build
