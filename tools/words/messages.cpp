/*
 * Turns register numbers, raw words, bytes and untrusted input into text for people, and parses
 * the typed forms back. The register look-ups feed the labels and values, so a word's sign and
 * meaning both come from the one register map. Values travel as whole tenths in an int, so no
 * floating point is involved. Parsers report bad input as an empty optional or throw a Fault that
 * quotes the input through quoted(). The print functions switch the console to UTF-8 before they
 * write.
 */
#include "tools/words/messages.h"

#include "tools/words/console.h"

#include <QTime>

#include <cstdio>

namespace tools {

// A linear scan where the first match wins. The pointer refers into the map itself, so callers
// don't own it, and it is null for an unmapped index.
const quorvane::RegisterInfo *findRegister(quorvane::RegisterArea area, int index)
{
    for (const auto &r : quorvane::kRegisterMap) {
        if (r.area == area && r.index == index)
            return &r;
    }
    return nullptr;
}

const quorvane::RegisterInfo *findRegister(const QString &name)
{
    for (const auto &r : quorvane::kRegisterMap) {
        if (name == QLatin1String(r.name))
            return &r;
    }
    return nullptr;
}

// Decides whether wordValueText() reads the raw sixteen bits as two's complement.
bool isSigned(const quorvane::RegisterInfo &r)
{
    return r.access == quorvane::ReadSignedAccess || r.access == quorvane::WrittenSignedAccess;
}

QString registerLabel(quorvane::RegisterArea area, int index)
{
    const QString kind = area == quorvane::BitArea ? "bit" : "word";
    const auto *r = findRegister(area, index);
    if (!r)
        return QString("%1 %2 (unmapped)").arg(kind).arg(index);
    // Word meanings carry their unit after a comma ("set value, 0.1"): the value shows it.
    QString meaning = QString::fromLatin1(r->meaning);
    // Only words are cut at the comma; a bit's meaning is shown whole.
    if (area == quorvane::WordArea)
        meaning = meaning.section(',', 0, 0);
    return QString("%1 %2 %3").arg(kind).arg(index).arg(meaning);
}

// For a signed word, raw 0xFF06 (65286) becomes -250 through int16_t and prints as "-25.0";
// unsigned, it would print "6528.6". An unmapped word has no known scale, so its raw number is
// shown without a decimal point.
QString wordValueText(int index, std::uint16_t raw)
{
    const auto *r = findRegister(quorvane::WordArea, index);
    if (!r)
        return QString::number(raw);
    return tenthsText(isSigned(*r) ? int(std::int16_t(raw)) : int(raw));
}

// "-25.3" gives whole 25, then 250 + 3, negated to -253. The sign is kept apart until the end, so
// that "-0.5" comes out as -5. Six digits at most keep the result within 9999999, well inside an
// int.
std::optional<int> parseTenths(const QString &input)
{
    // [+-] one to six digits, then at most one decimal after a point.
    const QString text = input.trimmed();
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int whole = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits < 6)  // more are refused below; no overflow on the way
            whole = whole * 10 + (text[i].unicode() - '0');
    }
    if (digits < 1 || digits > 6)
        return std::nullopt;
    int tenths = whole * 10;
    if (i < text.size() && text[i] == '.') {
        // Exactly one digit must follow the point and end the text: "5." and "5.25" are both
        // refused. The length test comes first, so text[i + 1] is read only when it exists.
        if (i + 2 != text.size() || text[i + 1] < '0' || text[i + 1] > '9')
            return std::nullopt;
        tenths += text[i + 1].unicode() - '0';
        i += 2;
    }
    if (i != text.size())
        return std::nullopt;
    return negative ? -tenths : tenths;
}

// The sign is written separately because -5 / 10 is 0 and would lose it: -5 prints as "-0.5".
QString tenthsText(int tenths)
{
    const int magnitude = tenths < 0 ? -tenths : tenths;
    return QString("%1%2.%3").arg(tenths < 0 ? "-" : "").arg(magnitude / 10).arg(magnitude % 10);
}

QString escaped(const QByteArray &bytes)
{
    QString out;
    for (int i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that a byte such as 0xb0 prints as \xb0 rather than as a negative number.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c < 32 || c > 126)
                out += QString("\\x%1").arg(c, 2, 16, QChar('0'));
            else
                out += QChar(c);
        }
    }
    return out;
}

QString hexBytes(const QByteArray &bytes)
{
    QString out;
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += QString("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QChar('0'));
    }
    return out;
}

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Works on UTF-8 bytes, so an unescaped character outside ASCII contributes all its bytes, while
// \xNN contributes exactly one.
QByteArray unescaped(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size())
            throw Fault{QString("'%1' ends in a lone backslash").arg(quoted(text))};
        switch (in[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // Here i stands on the 'x', so both digits must lie at i + 1 and i + 2, inside the
            // input.
            if (i + 2 >= in.size() || !isHexDigit(in[i + 1]) || !isHexDigit(in[i + 2]))
                throw Fault{QString("'%1': \\x needs two hex digits").arg(quoted(text))};
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            break;
        }
        default:
            // Both values go into one arg() call, so a "%2" within the quoted input is not taken
            // for a place to fill.
            throw Fault{QString("'%1': unknown escape \\%2").arg(quoted(text), quoted(QString::fromUtf8(in.mid(i, 1))))};
        }
    }
    return out;
}

// The limit counts input characters, not output: an escape such as \x1b counts once, and so does a
// surrogate pair, which is never split. A backslash is not doubled, so the result is for reading
// and not for unescaped().
QString quoted(const QString &text, int limit)
{
    QString out;
    int shown = 0;
    int i = 0;
    for (; i < text.size() && shown < limit; ++i, ++shown) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (u == '\t') {
            out += "\\t";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            out += QString("\\x%1").arg(u, 2, 16, QChar('0'));
        } else if (u >= 0x80 && !c.isPrint()) {
            out += QString("\\u%1").arg(u, 4, 16, QChar('0'));
        } else {
            out += c;
        }
    }
    if (i < text.size())
        out += QString("... (%1 characters)").arg(text.size());
    return out;
}

QString quotedPath(const QString &path)
{
    return quoted(path, 1024);
}

// Decodes each sequence in full and reports the offset of its lead byte, even when a later byte is
// the bad one. Empty input passes.
std::optional<int> firstNonUtf8(const QByteArray &bytes)
{
    const int n = bytes.size();
    for (int i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        int follow = 0;
        // The smallest code point that needs this length: C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        unsigned min = 0, code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            follow = 1, min = 0x80, code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            follow = 2, min = 0x800, code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            follow = 3, min = 0x10000, code = c & 0x07;
        } else {
            return i;
        }
        // A sequence cut short by the end of the input fails here, before its missing bytes are
        // read.
        if (i + follow >= n)
            return i;
        for (int k = 1; k <= follow; ++k) {
            const unsigned char f = static_cast<unsigned char>(bytes[i + k]);
            if ((f & 0xc0) != 0x80)
                return i;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (f & 0x3f);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < min || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return i;
        i += follow + 1;
    }
    return std::nullopt;
}

QString timeOfDay()
{
    return QTime::currentTime().toString("HH:mm:ss.zzz");
}

void printLine(const QString &line)
{
    useUtf8Console();
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString &program, const QString &message)
{
    useUtf8Console();
    std::fputs((program + ": " + message + "\n").toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace tools
