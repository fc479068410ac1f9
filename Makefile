# The two commands: `make run` and `make test`. Each installs what is missing,
# then builds with CMake (build/release).
.PHONY: deps build run test unit e2e bench windows test-windows dist fuzz clean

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
	nice $(BUILD)/velmora_best_bench

# velmora.exe for Windows: cross-built with MinGW-w64, statically linked, so
# the one file runs on a bare Windows machine.
WINDOWS := build/windows

windows:
	scripts/install-deps windows
	cmake --preset windows
	cmake --build --preset windows --target velmora

# What to hand to a school: velmora.exe, the user guide and LISEZMOI.txt in
# one zip, build/dist/velmora.zip, whose files sit in a folder "velmora".
DIST := build/dist

dist: windows
	rm -rf $(DIST)
	mkdir -p $(DIST)/velmora
	cp $(WINDOWS)/velmora.exe $(DIST)/velmora/
	cp $(WINDOWS)/generated/guide.html $(DIST)/velmora/guide.html
	cp docs/LISEZMOI.txt $(DIST)/velmora/
	cd $(DIST) && cmake -E tar cf velmora.zip --format=zip velmora
	@echo "dist: $(DIST)/velmora.zip"

# The Windows build under Wine, in a Wine prefix made for this run alone: its
# unit tests, then the HTTP suites against velmora.exe.
test-windows:
	scripts/install-deps windows
	cmake --preset windows
	cmake --build --preset windows
	@set -e; \
	wine=$$(command -v wine64 || echo /usr/lib/wine/wine64); \
	wineserver=$$(command -v wineserver || echo /usr/lib/wine/wineserver64); \
	export WINEPREFIX=$$(mktemp -d /tmp/velmora-wine.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='; \
	trap '"$$wineserver" -k 2>/dev/null || true; rm -rf "$$WINEPREFIX"' EXIT; \
	echo "test-windows: creating the Wine prefix $$WINEPREFIX"; \
	"$$wine" wineboot --init >"$$WINEPREFIX.log" 2>&1 || { cat "$$WINEPREFIX.log"; exit 1; }; \
	rm -f "$$WINEPREFIX.log"; \
	"$$wineserver" -w; \
	"$$wineserver" -p >/dev/null 2>&1; \
	echo "test-windows: unit tests under Wine"; \
	(cd $(WINDOWS)/tests/unit_windows && timeout 900 "$$wine" velmora_unit_tests.exe); \
	echo "test-windows: HTTP suites against velmora.exe under Wine"; \
	VELMORA_BIN=$(CURDIR)/$(WINDOWS)/velmora.exe timeout 1800 node --test --test-concurrency=1 \
	  tests/e2e/http_server.test.mjs tests/e2e/http_solve.test.mjs tests/e2e/http_guard.test.mjs \
	  tests/e2e/http_frame.test.mjs tests/e2e/http_solve_stop.test.mjs tests/e2e/http_connections.test.mjs

# The request reader under libFuzzer with AddressSanitizer and UBSan, for
# FUZZ_SECONDS (60 by default), from the seeds in fuzz/corpus; inputs that
# reach new code are kept in build/fuzz/corpus for the next run.
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
WIRE_SOURCES := $(wildcard src/wire/*.cpp)

$(FUZZ)/json_read_fuzz: fuzz/json_read_fuzz.cpp $(WIRE_SOURCES) $(wildcard src/wire/*.hpp)
	mkdir -p $(FUZZ)
	clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
	  -DBOOST_JSON_NO_LIB -DBOOST_CONTAINER_NO_LIB -Isrc/wire \
	  fuzz/json_read_fuzz.cpp $(WIRE_SOURCES) -o $@

fuzz:
	scripts/install-deps fuzz
	$(MAKE) $(FUZZ)/json_read_fuzz
	mkdir -p $(FUZZ)/corpus
	$(FUZZ)/json_read_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	  -rss_limit_mb=2048 -print_final_stats=1 $(FUZZ)/corpus fuzz/corpus

clean:
	rm -rf build
