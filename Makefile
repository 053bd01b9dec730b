# make build | make run | make test — each works alone on a fresh Debian 12 (as root);
# where make itself is missing, ./make.sh installs it and runs the same targets.
BUILD      ?= build
PROFILE    ?= dev
JOBS       ?= $(shell nproc)
SETUP_STAMP = $(BUILD)/.setup-done
# setup may bring Node 20 into /usr/local/bin, which a bare root environment leaves off PATH.
export PATH := /usr/local/bin:$(PATH)

.PHONY: build run test setup configure clean package

setup:
	@bash scripts/setup.sh
	@mkdir -p $(BUILD) && touch $(SETUP_STAMP)

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_PROFILE=$(PROFILE) \
		-DNV_PACKAGE_AGENT=$(if $(AGENT),$(abspath $(AGENT))) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/build-devservice.sh $(BUILD)/bin

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@bash scripts/test.sh $(BUILD)

# The Debian package, into <build>/packages/. PROFILE=release builds in build-release
# and needs the real agent: make package PROFILE=release AGENT=/path/to/frpc
# With AGENT the build also links a program that expects that agent's version
# (<build>/packaged/norvane); the package carries it.
PKG_BUILD ?= $(if $(filter release,$(PROFILE)),build-release,$(BUILD))
package:
	@bash scripts/package-deb.sh --preflight $(PROFILE) "$(AGENT)"
	@$(MAKE) --no-print-directory build BUILD=$(PKG_BUILD) PROFILE=$(PROFILE)
	@bash scripts/package-deb.sh $(PKG_BUILD) $(PKG_BUILD)/packages $(if $(AGENT),--agent "$(AGENT)")

clean:
	rm -rf $(BUILD)
