# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests run half as many at a time as there are cores (at least two): many of them time
# video on real sockets and an X server, and a machine kept fully busy makes them late.
TEST_JOBS ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -lt 2 ] && n=2; echo $$n)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench translations clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS); \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j$(TEST_JOBS) --timeout 900

run: build
	@scripts/run-demo $(BUILD_DIR)

bench: build
	@for b in $(BUILD_DIR)/bench/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

translations: configure
	@cmake --build $(BUILD_DIR) --target translations_update

clean:
	rm -rf $(BUILD_DIR)
