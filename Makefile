# The front door. Every target first installs what is missing from packages.txt.

JOBS ?= $(shell nproc)
# Paths below the checkout are hashed relative to it, so every clone shares the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
FUZZ_SECONDS ?= 600
SOURCES = $(shell find src tools tests bench fuzz -name '*.cpp' -o -name '*.h')

.PHONY: all packages test bench fuzz format check-format clean play tour
.NOTPARALLEL:

all: build-release

packages:
	@scripts/install-packages

configure-%: packages
	@test -f build/$*/build.ninja || cmake --preset $*

# build-release, build-asan, build-tsan, build-fuzz
build-%: configure-%
	cmake --build --preset $* --parallel $(JOBS)

# test-release, test-asan, test-tsan
test-%: build-%
	ctest --preset $* --parallel $(JOBS)

# The benches and the fuzz targets are built too, so that CI notices one that no longer compiles; `make bench` and
# `make fuzz` run them.
test: test-release test-asan build-fuzz
	cmake --build --preset release --parallel $(JOBS) --target bench

bench: configure-release
	cmake --build --preset release --parallel $(JOBS) --target bench
	@printf 'name\tours\treference\tmeasured ratio\trequired ratio\n'
	@bash -eo pipefail -c 'for program in build/release/bin/bench_*; do $$program; done | tee build/bench.tsv'

# Builds the sample game in build/sample/ and starts it. Without a display it says so and plays the tour instead.
play: configure-release
	cmake --build --preset release --parallel $(JOBS) --target sample
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make play: no display to open the game's window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Playing the tour instead: the game plays itself from tools/tour/walkthrough.txt, shots in build/tour/."; \
	  $(MAKE) --no-print-directory tour; \
	else \
	  build/sample/zolt-player; \
	fi

# Plays the sample game from start to end with the keys of tools/tour/walkthrough.txt, without a display, and
# checks that it ended cleanly; the screenshots, the debug text and the player's output land in build/tour/.
tour: configure-release
	cmake --build --preset release --parallel $(JOBS) --target sample zolt-tour
	build/release/bin/zolt-tour --game build/sample --walkthrough tools/tour/walkthrough.txt --output build/tour

fuzz: build-fuzz
	scripts/fuzz $(FUZZ_SECONDS)

format: packages
	@clang-format -i $(SOURCES)

# Also fails on an include that points up the layers of src/ (scripts/check-includes says which).
check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)
	@scripts/check-includes

clean:
	rm -rf build
