# The two commands: `make run` and `make test`. Each installs what is missing,
# then builds with CMake (build/release).
.PHONY: deps build run test unit e2e bench windows test-windows clean

BUILD := build/release

deps:
	scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release

run: build
	$(BUILD)/velmora

unit: build
	ctest --preset release

e2e: build
	VELMORA_BIN=$(CURDIR)/$(BUILD)/velmora npm run --silent test:e2e

test: build
	ctest --preset release
	VELMORA_BIN=$(CURDIR)/$(BUILD)/velmora npm run --silent test:e2e

bench: build
	$(BUILD)/velmora_bench

clean:
	rm -rf build
