# The two commands of the README:
#   make run   installs what is needed, builds and starts the program
#   make test  installs what is needed, builds and runs every test
BUILD ?= build
ARGS ?=
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)
# Extra CMake settings for a new build folder, e.g. CMAKE_ARGS=-DNORVALE_SANITIZE=address,undefined
CMAKE_ARGS ?=

.PHONY: deps configure build test run install package clean format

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
