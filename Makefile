# Set-up, build and tests. `make run` starts the calculator, `make test` runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
# Each windowed run under ThreadSanitizer keeps several cores busy on its own.
TSAN_JOBS  ?= 4
PACKAGES   := build-essential cmake pkg-config freeglut3-dev libgl-dev libgl1-mesa-dri libx11-dev \
              libxtst-dev zlib1g-dev console-data libgtest-dev libgmock-dev libbenchmark-dev \
              libpng-dev xvfb xdotool openbox fluxbox matchbox-window-manager wmctrl clang \
              libclang-rt-14-dev libxkbcommon-dev libxkbcommon-x11-dev libx11-xcb-dev \
              x11-xkb-utils xkb-data
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifeq ($(CI),true)
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=ON
else
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=OFF
endif

.PHONY: all deps build run test test-asan test-tsan bench measure fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/platform/tractor_cg

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
ifeq ($(CI),true)
	$(MAKE) test-asan
	$(MAKE) test-tsan
endif

# Unit and whole-run tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DSANITIZE=address
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L headless

# The windowed run under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DSANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(TSAN_JOBS) -L tsan

# The outline benchmark ends with today's plain walk of the reported side view: over a minute.
bench: build
	./$(BUILD)/bench/frame_bench
	./$(BUILD)/bench/outline_bench

# Idle CPU at the first prompt and key-to-pixel latency of the windowed run, under Xvfb.
measure: build
	./$(BUILD)/tests/window/window_measure

# A long run of the whole-run fuzz target: the findings left from before, the corpus and the
# seeds replayed, then FUZZ_TIME seconds on FUZZ_WORKERS workers, each with a seed of its own.
# The corpus grows in $(BUILD)/tests/fuzz/whole_run_corpus, findings land in whole_run_findings
# beside it. A worker that a finding stops is replaced; any finding fails the run.
FUZZ_TIME    ?= 1200
FUZZ_WORKERS ?= 2
fuzz: build
	tests/fuzz/run_fuzz.sh build $(CURDIR) $(BUILD)/tests/fuzz
	tests/fuzz/run_fuzz.sh fuzz $(CURDIR) $(BUILD)/tests/fuzz whole_run_fuzz $(FUZZ_TIME) \
	  $(FUZZ_WORKERS) -max_len=1024 -timeout=5

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
