// quorvane-host on a pseudo-terminal of its own, its stdin on a pipe (--stdin), ready
// once it has said where it listens; and the master tool run against it.
#pragma once

#include "child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace harness {

class HostProcess {
public:
    // `options` follow "--pty --stdin --library LIBRARY".
    explicit HostProcess(const std::vector<std::string> &options);

    // The host's next line without its time of day (host_output.h's unstamped).
    std::string nextLine();

    // quorvane-master --port PATH --timeout MS, then `flags` and `args`, run to its end.
    Outcome master(const std::vector<std::string> &args, const std::string &timeoutMs = "5000") const;

    std::unique_ptr<ChildProcess> process;
    std::string path;                     // empty when the host never said it listens
    std::vector<std::string> startLines;  // what it printed before: "library ...", notes
    std::vector<std::string> masterFlags;  // given to every master(), e.g. {"-v"}
};

} // namespace harness
