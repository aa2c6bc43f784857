#include "tools/host/reply_stage.h"

namespace host {

tools::Outgoing ReplyStage::shape(const QByteArray &reply) const
{
    tools::Outgoing outgoing(reply);
    for (const Filter &f : filters_)
        f(outgoing);
    return outgoing;
}

QByteArray ReplyStage::send(const tools::Outgoing &outgoing)
{
    const QByteArray now = outgoing.bytes();
    if (!now.isEmpty())
        line_.write(now);
    return now;
}

} // namespace host
