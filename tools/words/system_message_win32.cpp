#include "tools/words/system_message_win32.h"

namespace tools {

namespace {

// FormatMessage's insert syntax, done here rather than by FormatMessage, which would
// read an insert's printf format ("%1!d!") from whatever it is handed: %N with an
// optional !format!, %% and the other escaped characters, %n a line break, %0 the end.
QString filled(const QString &text, const QStringList &inserts)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == '0')
            break;
        if (next >= '1' && next <= '9') {
            int n = next.digitValue();
            if (i + 1 < text.size() && text.at(i + 1).isDigit())
                n = n * 10 + text.at(++i).digitValue();
            if (i + 1 < text.size() && text.at(i + 1) == '!') {
                const int end = text.indexOf('!', i + 2);
                if (end > 0)
                    i = end;
            }
            out += n <= inserts.size() ? inserts.at(n - 1) : QString("?");
        } else if (next == 'n' || next == 'r' || next == 't') {
            out += ' ';  // one line
        } else {
            out += next;  // %% %. %! and the like: the character itself
        }
    }
    return out.simplified();
}

} // namespace

QString systemText(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString();
    if (text)
        LocalFree(text);
    return message;
}

QString systemMessage(DWORD error, const QStringList &inserts)
{
    QString message = filled(systemText(error), inserts);
    if (message.endsWith('.'))
        message.chop(1);
    // Both at once: an insert's own "%1" is not taken for a place to fill.
    return QString("%1 (error %2)").arg(message.isEmpty() ? QString("system error") : message, QString::number(error));
}

} // namespace tools
