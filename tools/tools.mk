# The stand-in host's targets.

.PHONY: demo

# The host on a pseudo-terminal, the master through every command: no hardware needed.
# The build's own output goes to a log, so that what the target prints is the
# transcript. The tools are switched on explicitly, since a build directory configured
# before they existed keeps QUORVANE_BUILD_TOOLS=OFF in its cache.
demo:
	@mkdir -p $(BUILD)
	@echo "make demo: building in $(BUILD)/ (its output: $(BUILD)/demo-build.log)"
	@$(MAKE) --no-print-directory build BUILD='$(BUILD)' CMAKE_FLAGS='$(CMAKE_FLAGS) -DQUORVANE_BUILD_TOOLS=ON' \
	    >'$(BUILD)/demo-build.log' 2>&1 || { tail -n 40 '$(BUILD)/demo-build.log'; \
	    echo "make demo: the build failed; its whole output is in $(BUILD)/demo-build.log"; exit 1; }
	@bash tools/demo/demo.sh '$(BUILD)'
