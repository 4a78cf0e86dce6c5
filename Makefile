# The two commands of the README: `make run` and `make test`.
JOBS    ?= $(shell nproc 2>/dev/null || echo 4)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
DEMO    ?= $(BUILD)/demo
FUZZ_SECONDS ?= 10
CMAKE_FLAGS ?=

.PHONY: all build run test test-plain test-asan test-fuzz bench clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# What `make run` builds, and nothing more: the program, its resource file
# and the demo directory's sample tables. A step of the demo directory that
# needs a tool of its own adds the tool's target here.
RUN_TARGETS = duvuvav duvuvav_cnf demo_directory

# Starts the program in this terminal on a demo working directory, with the
# resource file the build made.
run: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	mkdir -p $(DEMO)/private
	cp $(BUILD)/DUVUVAV.CNF $(DEMO)/
	cd $(DEMO) && DUVUVAVPRIVATE=private ../duvuvav

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DDUV_SANITIZE=ON -DDUV_BENCH=OFF $(CMAKE_FLAGS)

test-asan: $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer runs need clang; without it the corpora are still replayed by
# the plain and sanitizer test runs. The targets run side by side, one a
# core, each for FUZZ_SECONDS; FUZZ_ONLY names the ones to run (all by
# default), e.g. `make test-fuzz FUZZ_ONLY=cnf_reader FUZZ_SECONDS=3600`.
FUZZ_ONLY ?=
test-fuzz:
	@if command -v clang++ >/dev/null 2>&1; then \
	  cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDUV_FUZZ=ON -DDUV_BENCH=OFF $(CMAKE_FLAGS) && \
	  cmake --build $(FUZZ) -j $(JOBS) && \
	  for f in $(FUZZ)/fuzz_*; do \
	    case $$f in *fuzz_replay_*) continue;; esac; \
	    [ -x $$f ] || continue; \
	    if [ -n "$(FUZZ_ONLY)" ]; then case " $(FUZZ_ONLY) " in *" $${f##*/fuzz_} "*) ;; *) continue;; esac; fi; \
	    echo $$f; \
	  done | xargs -r -P $(JOBS) -n 1 tests/fuzz/run_one.sh $(FUZZ) $(FUZZ_SECONDS); \
	else echo "clang++ not found: fuzz runs skipped"; fi

# The plain and the sanitizer trees build and test side by side; the fuzz
# runs, which take every core, follow.
test:
	$(MAKE) -j 2 test-plain test-asan
	$(MAKE) test-fuzz

# Every benchmark in bench/, each printing its figures and ratios; those
# against SQLite need libsqlite3-dev, DUV_BENCH_RECORDS sets their size.
# Scripts run against lua5.4 and python3 and compiling against luac5.4 (each
# skipped when missing); DUV_BENCH_SCRIPT_SCALE and DUV_BENCH_COMPILE_LINES
# size them.
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target all
	@for b in $(BUILD)/bench/*_bench; do [ -x $$b ] || continue; echo "== $${b##*/}"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
