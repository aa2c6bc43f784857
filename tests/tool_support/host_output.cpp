/*
 * Takes the host's output one line at a time, each read carrying on where the one before stopped.
 */
#include "host_output.h"

#include <regex>

namespace harness {

std::string listeningPath(ChildProcess &host, std::vector<std::string> *before)
{
    static const std::string kListening = "listening on ";
    while (auto line = host.readLine()) {
        // Searching back from position 0 can match only at the start, so a line with these words
        // further in counts as an earlier one.
        if (line->rfind(kListening, 0) == 0)
            return line->substr(kListening.size());
        if (before)
            before->push_back(*line);
    }
    return {};
}

std::string unstamped(ChildProcess &host)
{
    static const std::regex stamped("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}  (.*)$");
    const auto line = host.readLine();
    if (!line)
        return host.timedOut() ? "(host printed nothing in time)" : "(host output ended)";
    std::smatch m;
    return std::regex_match(*line, m, stamped) ? m[1].str() : "(unstamped) " + *line;
}

} // namespace harness
