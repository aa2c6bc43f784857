// quorvane-master: the master's side of the line. Sends one request frame (or cycles
// through the reading commands, or repeats one for a load test) and prints the decoded
// answer, or "no reply". The commands it knows are commands.cpp's table; plan.cpp reads
// the command line, session.cpp runs the exchanges.

#include "csv_log.h"
#include "plan.h"
#include "session.h"

#include "tools/words/console.h"
#include "tools/line/port_list.h"
#include "tools/words/messages.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tools::CommandLine options = master::commandLine();
    try {
        options.parse(tools::programArguments(argc, argv));
        if (options.printedInformation() || tools::listPortsIfAsked(options))
            return 0;
        tools::requireEventLoop();
        const master::Plan plan = master::plan(options);
        std::unique_ptr<master::CsvLog> csv;
        if (!plan.csv.isEmpty())
            csv = std::make_unique<master::CsvLog>(plan.csv);
        std::unique_ptr<tools::Line> line = tools::openSerialLine(plan.port, plan.line);
        return master::Session(plan, *line, csv.get()).run();
    } catch (const tools::Fault &fault) {
        tools::printError(master::kProgram, fault.message);
        return fault.status;
    }
}
