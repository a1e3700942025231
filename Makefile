# Velloscape: `make run` builds and starts the app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps page app build run dev test test-native test-e2e fuzz bench package clean build-windows test-windows

deps:
	bash scripts/install-deps.sh

# The page is built again only when its sources changed: an unchanged dist/
# keeps its timestamps, so the assets are not embedded again and the app is
# not relinked. The folders count too: a file added or removed changes theirs.
PAGE_SOURCES := $(shell find web/src web/public 2>/dev/null) \
	web/index.html web/vite.config.js web/package.json web/package-lock.json

page: dist/index.html

dist/index.html: $(PAGE_SOURCES) | deps
	cd web && npm run build
	touch $@

# The app alone: what `make run` needs, without the tests and benchmarks.
app: page
	cmake -S native -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target velloscape

build: app
	cmake --build $(BUILD) -j $(JOBS)

run: app
	./$(BUILD)/velloscape

# Loads the page from Vite's development server instead of the embedded assets.
dev: deps
	cmake -S native -B build-dev -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLOSCAPE_DEV=ON -DVELLOSCAPE_TESTS=OFF -DVELLOSCAPE_BENCH=OFF
	cmake --build build-dev -j $(JOBS) --target velloscape
	cd web && ./node_modules/.bin/vite --host 127.0.0.1 --port 1420 --strictPort & \
	  vite=$$!; trap "kill $$vite" EXIT; \
	  until curl -sf -o /dev/null http://127.0.0.1:1420/; do sleep 0.2; done; \
	  ./build-dev/velloscape

test: build
	JOBS=$(JOBS) bash scripts/run-tests.sh $(BUILD)

# The libFuzzer targets, about a minute each (FUZZ_SECONDS); `make test` runs them too.
fuzz: deps
	JOBS=$(JOBS) bash scripts/fuzz.sh

# The Windows form: cross-built with MinGW-w64 (dependencies from Debian's
# sources, cached in build-windows/deps) and tested under Wine.
build-windows: page
	bash scripts/windows/build.sh build-windows $(JOBS)

test-windows: build-windows
	bash scripts/windows/run-tests.sh build-windows

bench: build
	bash scripts/bench.sh $(BUILD)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-dev build-windows build-asan build-tsan dist
