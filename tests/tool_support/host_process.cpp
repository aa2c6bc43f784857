/*
 * Starts the host and ties later calls to that start: the path read in the constructor is the port
 * master() hands to the tool on each run.
 */
#include "host_process.h"

#include "host_output.h"
#include "support/host_library.h"

namespace harness {

HostProcess::HostProcess(const std::vector<std::string> &options)
{
    std::vector<std::string> argv = {kHost, "--pty", "--stdin", "--library", libraryPath()};
    argv.insert(argv.end(), options.begin(), options.end());
    process = std::make_unique<ChildProcess>(argv, true);
    // Reads as far as the listening line, so nextLine() begins with the one after it.
    path = listeningPath(*process, &startLines);
}

std::string HostProcess::nextLine()
{
    return unstamped(*process);
}

Outcome HostProcess::master(const std::vector<std::string> &args, const std::string &timeoutMs) const
{
    std::vector<std::string> argv = {kMaster, "--port", path, "--timeout", timeoutMs};
    argv.insert(argv.end(), masterFlags.begin(), masterFlags.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

} // namespace harness
