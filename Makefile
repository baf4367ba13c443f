# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests run half as many at a time as there are cores (at least two): many of them time
# video on real sockets and an X server, and a machine kept fully busy makes them late.
TEST_JOBS ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -lt 2 ] && n=2; echo $$n)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench ci-budget translations clean

all: build

deps:
	@scripts/install-deps

# Ninja keeps every core busy across the many small test targets (make's recursion
# leaves cores idle between targets); an existing build folder keeps its generator.
GENERATOR ?= $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

configure: deps
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS); \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# A fresh build folder starts from the test times of a full run (tests/ctest-costs.txt),
# so ctest starts the long tests first instead of finding them last; it keeps its own
# figures afterwards.
COSTS = $(BUILD_DIR)/Testing/Temporary/CTestCostData.txt
# A test that fails is run once more, and its failed run stays in the log: on a loaded
# two-core machine a timing check can miss once; a fault fails both runs.
TEST_TRIES ?= 2

test: build
	@if [ ! -f $(COSTS) ] && [ -f tests/ctest-costs.txt ]; then \
	  mkdir -p $(dir $(COSTS)) && cp tests/ctest-costs.txt $(COSTS); fi
	@cd $(BUILD_DIR) && ctest --output-on-failure -j$(TEST_JOBS) --timeout 900 --repeat until-pass:$(TEST_TRIES)

run: build
	@scripts/run-demo $(BUILD_DIR)

bench: build
	@for b in $(BUILD_DIR)/bench/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

# what CI pays: a cold two-core run and a warm one after it (scripts/ci-budget)
ci-budget:
	@scripts/ci-budget

translations: configure
	@cmake --build $(BUILD_DIR) --target translations_update

clean:
	rm -rf $(BUILD_DIR)
