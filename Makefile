# Build, test and run entry points. `make` builds build/tarvik; `make test`
# and `make run` first install the Debian packages that are missing.
# `make run EXAMPLE=name` builds only what examples/name needs and runs it in
# build/examples/name (examples/README.md lists the cases).
BUILD ?= build
JOBS ?= $(shell nproc)
EXAMPLE ?= wing
# python3-matplotlib (with numpy) draws the pictures and plots of tools/picture.py.
PACKAGES = cmake g++ make libopenblas-openmp-dev libgtest-dev libbenchmark-dev python3 python3-matplotlib
# The tests that read VTK files use ParaView's Python modules when
# python3-paraview is installed; python3-vtk9, which conflicts with it, is
# installed only when it is not. apt-get never removes a package here.
VTK_PACKAGE = $(shell dpkg-query -W -f='$${Status}' python3-paraview 2>/dev/null | grep -q 'install ok installed' || echo python3-vtk9)

.PHONY: all deps build test run sanitize clean

all: build

deps:
	@missing=""; for p in $(PACKAGES) $(VTK_PACKAGE); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-remove $$missing; \
	fi

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: deps
	examples/run $(EXAMPLE) $(BUILD) $(JOBS)

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON -DTARVIK_BENCH=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan
