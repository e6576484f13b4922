# The two commands of the README: `make run` and `make test`.
# `make bench` builds and runs the benchmarks (optimised build).
# `make tsan` builds the test programs with ThreadSanitizer and runs them
# (docs/build.md says when).

JOBS      ?= $(shell nproc)
TEST_DIR  := build/test
RUN_DIR   := build/release
BENCH_DIR := build/bench
TSAN_DIR  := build/tsan
# The configuration folder of the daemon run by `make run`: below VELMOSYS
# when set, else below the program's own folder (the install root of a clone).
KEYRING_DIR = $(if $(VELMOSYS),$(VELMOSYS)/cfg,$(RUN_DIR)/daemon/cfg)

.PHONY: run test tsan bench deps layers

deps:
	@bash scripts/install-packages.sh

# Includes against the layers of docs/architecture.md.
layers:
	@bash scripts/check-layers.sh

test: deps layers
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_TESTS=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Warnings are not errors here: g++ 12 reports false array-bounds and
# string-overflow warnings for std::string in this build; `make test` keeps -Werror.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_TSAN=ON -DVX_TESTS=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS)

run: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DVX_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target vxkespsrv
	@bash scripts/install-keyring.sh $(KEYRING_DIR)
	./$(RUN_DIR)/daemon/vxkespsrv

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DVX_TESTS=OFF -DVX_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# `make fuzz` builds the libFuzzer targets of fuzz/ with clang into
# build/fuzz/fuzz/ (run one as: build/fuzz/fuzz/vx_fuzz_json testdata/fuzz/json).
FUZZ_DIR := build/fuzz
.PHONY: fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=ON -DVX_FUZZ=ON -DVX_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
