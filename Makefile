# The commands of the README: `make run`, `make test` and `make install`.
# `make bench` builds and runs the benchmarks (optimised build).
# `make tsan` builds the test programs with ThreadSanitizer and runs them
# (docs/build.md says when). Both test runs set OMP_THREAD_LIMIT=1, as the
# service unit does: tesseract's OpenMP threads would only compete with
# the tests running beside them.

JOBS      ?= $(shell nproc)
# Tests run twice as many at a time as there are build jobs: many of them
# wait on sockets, child processes and timers rather than the processor.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
TEST_DIR  := build/test
RUN_DIR   := build/release
BENCH_DIR := build/bench
TSAN_DIR  := build/tsan
# `make run` keeps everything inside the work tree: the install root (made
# with the embedded default on the first start), the registry, the lock
# files of the named mutexes, and as home and temp folder (the engines' work
# folder, the instance's temp folder) the root and its sys/temp/.
RUN_ROOT  := $(CURDIR)/build/run/
# `make install`: the program and its PDF render worker (vxpdfrender) to
# $(DESTDIR)$(PREFIX)/bin, the service unit to $(DESTDIR)/etc/systemd/system.
# INSTALL_FROM is the build folder it copies.
PREFIX       ?= /usr/local
INSTALL_FROM ?= $(RUN_DIR)

.PHONY: run test tsan bench deps test-deps layers clang-check install install-only

deps:
	@bash scripts/install-packages.sh

# The packages of deps and those only the tests use (the PDF/A validator
# on a Java runtime).
test-deps:
	@bash scripts/install-packages.sh --test

# Includes against the layers of docs/architecture.md.
layers:
	@bash scripts/check-layers.sh

test: test-deps layers clang-check
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_TESTS=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && OMP_THREAD_LIMIT=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS)

# Warnings are not errors here: g++ 12 reports false array-bounds and
# string-overflow warnings for std::string in this build; `make test` keeps -Werror.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_TSAN=ON -DVX_TESTS=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && OMP_THREAD_LIMIT=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS)

# The daemon on the console, HTTP on 127.0.0.1:4420; Ctrl-C stops it. Also
# builds the fake engine plug-in and vxcfgimport for the README's first
# document.
# RUN_ARGS goes to the program as it stands (make run RUN_ARGS=--port=4471).
RUN_ARGS ?=
run: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DVX_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target vxkespsrv vxpdfrender vx_fake_engine vxcfgimport
	VELMOSYS=$(RUN_ROOT) VX_REGISTRY_DIR=$(RUN_ROOT)registry/ VX_LOCK_DIR=$(RUN_ROOT)lock/ \
	  HOME=$(CURDIR)/build/run XDG_DATA_HOME= TMPDIR=$(RUN_ROOT)sys/temp/ ./$(RUN_DIR)/daemon/vxkespsrv $(RUN_ARGS)

# Installs the program and the unit vxkespsrv.service; enables and starts
# nothing. systemd reloads its units only for a real installation.
install: deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DVX_TESTS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target vxkespsrv vxpdfrender
	@$(MAKE) --no-print-directory install-only

# The copying of `make install` from a build folder that holds the program.
install-only:
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_FROM) --prefix $(PREFIX) --component daemon
	@if [ -z "$(DESTDIR)" ] && [ -d /run/systemd/system ]; then systemctl daemon-reload; fi

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DVX_TESTS=OFF -DVX_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# The translation units of `make fuzz` checked by clang without generating
# code (VX_SYNTAX_CHECK, scripts/syntax-only.sh): `make test` builds with
# g++ only, and this lets it notice what clang rejects (an outside header,
# a construct g++ accepts) at a fraction of a clang build. Only the objects
# are built (empty files); a second run checks only what changed.
CHECK_DIR := build/clang-check
clang-check: deps
	cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=ON -DVX_FUZZ=ON -DVX_TESTS=OFF -DVX_SYNTAX_CHECK=ON > /dev/null
	ninja -C $(CHECK_DIR) -j $(JOBS) $$(ninja -C $(CHECK_DIR) -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p')

# `make fuzz` builds the libFuzzer targets of fuzz/ with clang into
# build/fuzz/fuzz/ (run one as: build/fuzz/fuzz/vx_fuzz_json testdata/fuzz/json).
FUZZ_DIR := build/fuzz
.PHONY: fuzz
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=ON -DVX_FUZZ=ON -DVX_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
