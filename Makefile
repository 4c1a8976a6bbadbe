# The two commands of the README:
#   make run   installs what is needed, builds and starts the program
#   make test  installs what is needed, builds and runs every test
BUILD ?= build
ARGS ?=
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)
# Extra CMake settings for a new build folder, e.g. CMAKE_ARGS=-DNORVALE_SANITIZE=address,undefined
CMAKE_ARGS ?=

.PHONY: deps configure build test run install package clean format check check-texts check-format check-layers check-sanitize

deps:
	@bash scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/run-tests.sh $(BUILD) $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD) $(ARGS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in the build folder: apt install ./$(BUILD)/norvale_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)

# Re-indents every C and C++ file with the house style in .clang-format.
format:
	git ls-files '*.cpp' '*.h' '*.hpp' '*.c' | xargs clang-format -i

# The nets besides the tests (CI runs them after `make test`): every text has its English line,
# every C and C++ file is formatted, and the engine, shell, imaging-isolation and fuzz tests pass
# under AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their own.
SANITIZE_BUILD ?= build-asan
SANITIZE_SUITES ?= engine_tests shell_tests imaging_isolation_test helper_boundary_fuzz
empty :=
space := $(empty) $(empty)

check: check-texts check-format check-layers check-sanitize

check-texts: deps
	python3 scripts/update-translations.py --check

check-format: deps
	git ls-files '*.cpp' '*.h' '*.hpp' '*.c' | xargs clang-format --dry-run --Werror

check-layers:
	python3 scripts/check-layers.py

check-sanitize: deps
	@if [ ! -f $(SANITIZE_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DNORVALE_SANITIZE=address,undefined $(CMAKE_ARGS); fi
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target $(SANITIZE_SUITES)
	@bash scripts/run-tests.sh $(SANITIZE_BUILD) $(JOBS) -L '^($(subst $(space),|,$(SANITIZE_SUITES)))$$'
