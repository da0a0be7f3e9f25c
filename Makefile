# One entry point: `make check` builds everything and runs every test, plain and under the
# address and undefined-behaviour sanitizers.
BUILD ?= build
ASAN_BUILD ?= build-asan
PLAIN_BUILD ?= build-plain
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PREFIX ?= /usr/local
DEMO ?= $(BUILD)/demo

.PHONY: all check test test-asan test-plain test-tsan cross-check demo install deps clean bench bench-smoke \
  bench-build fuzz fuzz-smoke dist deb

# The build knows its install prefix: the installed varek finds its data directory by it.
all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

check: test test-asan test-plain

test: all
	@sh tools/ensure-deps.sh test
	ctest --test-dir $(BUILD) --output-on-failure

test-asan: deps
	@sh tools/ensure-deps.sh test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVAREK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure

# The unit tests once more with every fast path in its plain variant (no vector instructions),
# as on processors without them.
test-plain: deps
	cmake -S . -B $(PLAIN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAREK_NO_SIMD=ON >/dev/null
	cmake --build $(PLAIN_BUILD) -j $(JOBS) --target unit_tests
	$(PLAIN_BUILD)/unit_tests --gtest_brief=1

# The tests of the programs' threads under the thread sanitizer (mkmdf's build on one thread and
# on more, the hand-over between them; varek's text search on 1, 2 and 4 threads, the readers
# that share one descriptor); not part of check.
test-tsan: deps
	@sh tools/ensure-deps.sh test
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests
	$(TSAN_BUILD)/unit_tests --gtest_filter='Build.*:TextThreads.*:TextReader.ThreadsShareOneDescriptor' \
	  --gtest_brief=1

# Builds for aarch64 and s390x with Debian's cross compilers and runs the unit tests and the
# end-to-end cases under qemu-user, then compares the programs' bytes with the native build's.
cross-check:
	JOBS=$(JOBS) bash tools/cross-check.sh

# The quick start: builds the two programs, makes the sample manuals in $(DEMO), indexes the
# Tarvic manual with mkmdf there and shows its entry of strcpy, converted by varek for a UTF-8
# terminal. The build's own output goes to $(BUILD)/demo-build.log, shown when it fails.
demo: deps
	@echo "== build $(BUILD)/mkmdf and $(BUILD)/varek"
	@mkdir -p $(BUILD)
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$(PREFIX)" && \
	  cmake --build $(BUILD) -j $(JOBS) --target mkmdf varek; } >$(BUILD)/demo-build.log 2>&1 || \
	  { cat $(BUILD)/demo-build.log >&2; echo "demo: the build failed" >&2; exit 1; }
	@rm -rf $(DEMO) && mkdir -p $(DEMO)
	@echo "== sh tools/make-sample.sh $(DEMO) $(BUILD)/mkmdf"
	@sh tools/make-sample.sh $(DEMO) $(BUILD)/mkmdf
	@echo "== cd $(DEMO) && VCHARSET=UTF-8 varek strcpy"
	@cd $(DEMO) && env -u VAREK -u MAN VCHARSET=UTF-8 $(abspath $(BUILD))/varek strcpy >strcpy.out
	@test -s $(DEMO)/strcpy.out || { echo "demo: varek found no entry of strcpy" >&2; exit 1; }
	@cat $(DEMO)/strcpy.out
	@echo "== More: cd $(DEMO) && VCHARSET=UTF-8 ../varek -k '^str'"
	@echo "   (or ../varek version, ../varek grafix:version, ../varek gline strlen)"

# Installs the programs, their manual pages and the empty data directory share/varek under
# $(PREFIX) (staged under $(DESTDIR) if set).
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deps:
	@sh tools/ensure-deps.sh

# The release tarball $(BUILD)/varek-VERSION.tar.gz of the committed tree, the same bytes for
# the same commit.
dist:
	@bash tools/dist.sh $(BUILD)

# The Debian source and binary packages, built from that tarball in $(BUILD)/deb and checked by
# lintian; run as root on Debian, this installs the package tools and build dependencies.
deb:
	@sh tools/ensure-deps.sh deb
	DEB_BUILD_OPTIONS="$${DEB_BUILD_OPTIONS:-parallel=$(JOBS)}" bash tools/deb.sh $(BUILD)/deb

# Benchmarks, not part of the tests: `make bench` times mkmdf and varek against grep and wc on
# generated 200 MB manuals (dense and prose) and an index and prints one table; `make
# bench-smoke` runs the same once on 4 MB manuals, as CI does, to keep it working.
bench: bench-build
	bash bench/run.sh $(BUILD)

bench-smoke: bench-build
	bash bench/run.sh --smoke $(BUILD)

bench-build:
	@sh tools/ensure-deps.sh bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAREK_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Fuzzing with libFuzzer (clang++, built in $(FUZZ_BUILD)): `make fuzz` runs every target for
# $(FUZZ_SECONDS) seconds, `make fuzz-smoke` for 3 seconds each, as CI does.
fuzz:
	JOBS=$(JOBS) FUZZ_BUILD=$(FUZZ_BUILD) bash tools/fuzz.sh $(FUZZ_SECONDS)

fuzz-smoke:
	JOBS=$(JOBS) FUZZ_BUILD=$(FUZZ_BUILD) bash tools/fuzz.sh 3

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PLAIN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-cross-aarch64 build-cross-s390x
