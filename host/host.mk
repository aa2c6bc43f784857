# The stand-in host's targets. `make demo` replaces the Makefile's fallback demo.
QUORVANE_DEMO_DEFINED := 1

.PHONY: demo

# The host on a pseudo-terminal, the master through every command: no hardware needed.
demo: build
	bash host/demo.sh $(BUILD)
