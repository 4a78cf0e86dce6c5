# The two commands of the README: `make run` and `make test`.
JOBS    ?= $(shell nproc 2>/dev/null || echo 4)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
DEMO    ?= $(BUILD)/demo
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?=

.PHONY: all build run test test-plain test-asan test-fuzz bench clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Starts the program in this terminal on a demo working directory, with the
# resource file the build made.
run: build
	cmake --build $(BUILD) --target demo_directory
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
# the plain and sanitizer test runs.
test-fuzz:
	@if command -v clang++ >/dev/null 2>&1; then \
	  cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDUV_FUZZ=ON -DDUV_BENCH=OFF $(CMAKE_FLAGS) && \
	  cmake --build $(FUZZ) -j $(JOBS) && \
	  for f in $(FUZZ)/fuzz_*; do \
	    case $$f in *fuzz_replay_*) continue;; esac; \
	    [ -x $$f ] || continue; \
	    name=$${f##*/fuzz_}; mkdir -p $(FUZZ)/corpus/$$name; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    $$f -max_total_time=$(FUZZ_SECONDS) -max_len=65536 $(FUZZ)/corpus/$$name tests/corpus/$$name >$(FUZZ)/$$name.log 2>&1 \
	      || { tail -40 $(FUZZ)/$$name.log; exit 1; }; \
	  done; \
	else echo "clang++ not found: fuzz runs skipped"; fi

test: test-plain test-asan test-fuzz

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
