# The stand-in host's targets.

.PHONY: demo

# The host on a pseudo-terminal, the master through every command: no hardware needed.
# The tools are switched on explicitly, since a build directory configured before
# they existed keeps QUORVANE_BUILD_TOOLS=OFF in its cache.
demo: CMAKE_FLAGS += -DQUORVANE_BUILD_TOOLS=ON
demo: build
	bash host/demo.sh $(BUILD)
