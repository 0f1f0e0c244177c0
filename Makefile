# Set-up and everyday commands. `make test` and `make demo` work on a fresh
# Debian 12 machine: they install what is missing, build into build/ and run.

BUILD      ?= build
DEMO_BUILD ?= build-demo
ASAN_BUILD ?= build-asan
QT5_BUILD  ?= build-qt5
DEB_BUILD  ?= build-deb
DEB_MAINTAINER ?=
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
WERROR     ?= $(if $(CI),ON,OFF)

DEBIAN_PACKAGES := cmake make g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev \
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth clang libclang-rt-14-dev \
  qtbase5-dev qtbase5-dev-tools clang-format clang-tidy dpkg-dev file doxygen lintian man-db \
  libqt6svg6 libqt5svg5 qt6-l10n-tools qt6-tools-dev qttools5-dev qttools5-dev-tools

# What `make demo` needs, and no more: the compiler, CMake, Qt's widgets and Qt's translation
# tools (lrelease, and the LinguistTools CMake package), which compile the translations.
DEMO_PACKAGES := cmake make g++ qt6-base-dev qt6-base-dev-tools libgl-dev qt6-l10n-tools qt6-tools-dev

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: deps demo-deps configure build test test-asan test-qt5 demo deb docs fuzz bench lint lint-format lint-tidy clean

# Installs the Debian packages that are not installed yet (nothing when all are there):
# those of DEPS_PACKAGES, by default everything the suite needs.
DEPS_PACKAGES ?= $(DEBIAN_PACKAGES)
deps:
	@missing=""; for p in $(DEPS_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer (leak checking on) and
# UndefinedBehaviorSanitizer; any report fails the run.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON -DTAVIK_BUILD_BENCH=OFF \
	  -DTAVIK_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The whole suite again on the library built against Qt 5.15 (libtavik-qt5.so) from the
# same sources.
test-qt5: deps
	cmake -S . -B $(QT5_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_QT_MAJOR=5 -DTAVIK_BUILD_BENCH=OFF \
	  -DTAVIK_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(QT5_BUILD) -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(QT5_BUILD) --output-on-failure -j $(JOBS)

demo-deps:
	@$(MAKE) --no-print-directory deps DEPS_PACKAGES="$(DEMO_PACKAGES)"

# The demo host's window on the user's display; without one, the same host lists
# headless what its configuration loads. It installs only DEMO_PACKAGES and builds only the
# demo's targets (tavik_demo: the host, its configuration and the plug-ins) in a folder of
# its own, without the tests and benchmarks, which need more.
demo: demo-deps
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_WERROR=$(WERROR) \
	  -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target tavik_demo
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(DEMO_BUILD)/bin/tavik-demo; \
	else \
	  echo "make demo: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "make demo: running the host headless instead: $(DEMO_BUILD)/bin/tavik-demo --list"; \
	  $(DEMO_BUILD)/bin/tavik-demo --list; \
	fi

# The Debian packages libtavik1, libtavik-dev and tavik-tools (package/Debian.cmake), made by
# CPack into $(DEB_BUILD)/deb from a build of their own configured for the prefix /usr, as a
# distribution builds them (the libraries in the multiarch folder), with the guide and the
# API reference; lintian then checks them, and an error of its fails the target. Their
# Maintainer field: make deb DEB_MAINTAINER='Name <address>' (otherwise a placeholder, with
# a warning).
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF -DTAVIK_WERROR=$(WERROR) \
	  $(if $(DEB_MAINTAINER),'-DTAVIK_DEB_MAINTAINER=$(DEB_MAINTAINER)') $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cmake --build $(DEB_BUILD) --target docs
	rm -rf $(DEB_BUILD)/deb
	cpack --config $(DEB_BUILD)/CPackConfig.cmake -B $(abspath $(DEB_BUILD))/deb
	lintian --fail-on error --tag-display-limit 0 $(DEB_BUILD)/deb/*.deb

# The API reference and the guide (Doxygen) into $(BUILD)/docs/html; any warning fails it:
# an undocumented public class or function, a wrong parameter name, a broken reference.
docs: configure
	cmake --build $(BUILD) --target docs

# Runs each libFuzzer target for FUZZ_SECONDS.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_FUZZ=ON \
	  -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tavik_fuzzers
	@set -e; for f in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  echo "== $$f"; mkdir -p $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	done

# The sources that clang-tidy reads: the library's, the tools' and the examples'. The tests
# are left out: with gtest's headers they take three times as long as all the rest (14
# against 4.5 minutes on 2 cores) for findings of style only.
LINT_FOLDERS := tavik tools examples cmake
LINT_TIDY = clang-tidy -p $(BUILD)/lint --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option
empty :=
space := $(empty) $(empty)

# The format (.clang-format) of every tracked C and C++ file, then clang-tidy's checks
# (.clang-tidy) over the translation units of the build, JOBS at a time.
lint: lint-format lint-tidy

lint-format: deps
	git ls-files -z '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' | xargs -0 clang-format --dry-run -Werror

# clang reads GCC's compile commands: -fno-gnu-unique is an option it does not know, and
# warning options it does not know are let pass.
lint-tidy: build
	@mkdir -p $(BUILD)/lint
	sed 's/ -fno-gnu-unique//g' $(BUILD)/compile_commands.json > $(BUILD)/lint/compile_commands.json
	sed -n 's/^ *"file": "\(.*\)",\{0,1\}$$/\1/p' $(BUILD)/lint/compile_commands.json | sort -u | \
	  grep -E '^$(CURDIR)/($(subst $(space),|,$(strip $(LINT_FOLDERS))))/' > $(BUILD)/lint/files.txt
	xargs -r -P $(JOBS) -n 1 $(LINT_TIDY) < $(BUILD)/lint/files.txt

bench: build
	$(BUILD)/bin/tavik-bench

clean:
	rm -rf $(BUILD) $(DEMO_BUILD) $(ASAN_BUILD) $(QT5_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
