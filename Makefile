# The front door. Everything else is CMake: see docs/architecture.md.
PRESET ?= release
JOBS ?= $(shell nproc)
NODE ?= var/node
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
SOURCES = git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h'

.PHONY: build run test bench soak fuzz format check-format packages clean

build: packages
	@test -f build/$(PRESET)/build.ninja || cmake --preset $(PRESET)
	cmake --build build/$(PRESET) -j $(JOBS)

run: build
	@scripts/run-node build/$(PRESET)/bin "$(NODE)"

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# Speed figures on real nodes in temporary directories, in a few minutes. Not part of the tests.
bench: packages
	@test -f build/release/build.ninja || cmake --preset release
	cmake --build build/release -j $(JOBS) --target node_parts
	build/release/bin/qelbench

# Two nodes under traffic while 1,000 of their processes are killed, or KILLS=N. SEED=N repeats a run.
soak: build
	build/$(PRESET)/bin/qel_soak $(if $(SEED),--seed $(SEED)) $(if $(KILLS),--kills $(KILLS))

# Each fuzz target for FUZZ_SECONDS, or only those named in FUZZ_TARGETS; see scripts/fuzz.
fuzz: packages
	@test -f build/fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

format: packages
	@$(SOURCES) | xargs -0 -P $(JOBS) -n 50 clang-format -i

check-format: packages
	@$(SOURCES) | xargs -0 -P $(JOBS) -n 50 clang-format --dry-run --Werror

packages:
	@scripts/install-packages

clean:
	rm -rf build
