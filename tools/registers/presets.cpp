/*
 * Puts preset values into the registers, from single assignments or from a file, and turns
 * registers back into text. Both routes meet in setPreset(), which checks a value before it stores
 * it. loadPresetFile() first vets the bytes, then goes line by line, passing bits and words to
 * setPreset() and the caller's extra section to its own set(). The first problem throws a Fault,
 * and the lines before it stay applied. The caller's cross-check runs last, once the whole file
 * has been taken in.
 */
#include "tools/registers/presets.h"

#include "tools/words/messages.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <optional>
#include <utility>

using namespace quorvane;

namespace tools {

namespace {

// A preset file is a few dozen lines; anything this large is some other file.
const int kMaxPresetFileBytes = 64 * 1024;

int parseInteger(const QString &text, int low, int high, const QString &what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Fault{QString("%1 '%2' is not a whole number").arg(what, quoted(text))};
    if (value < low || value > high)
        throw Fault{QString("%1 %2 out of range %3..%4").arg(what, quoted(text)).arg(low).arg(high)};
    return value;
}

} // namespace

QString setPreset(Registers &regs, RegisterArea area, const QString &preset)
{
    const QString kind = area == BitArea ? "bit" : "word";
    const int eq = preset.indexOf('=');
    if (eq <= 0)
        throw Fault{QString("%1 preset '%2' is not N=VALUE or NAME=VALUE").arg(kind, quoted(preset))};
    const QString key = preset.left(eq).trimmed();
    const QString valueText = preset.mid(eq + 1).trimmed();

    int index = -1;
    bool inUnit = false;
    bool numeric = false;
    // A key that is a number is an index, and other keys are register names. This also sends -1 to
    // the range check instead of the name lookup.
    key.toLongLong(&numeric);
    if (numeric) {
        index = parseInteger(key, 0, (area == BitArea ? kBitCount : kWordCount) - 1, kind + " index");
    } else {
        const RegisterInfo *r = findRegister(key);
        if (!r)
            throw Fault{QString("no register named '%1'").arg(quoted(key))};
        if (r->area != area)
            throw Fault{QString("'%1' is a %2 register, not a %3")
                            .arg(key, r->area == BitArea ? "bit" : "word", kind)};
        index = r->index;
        inUnit = true;
    }

    if (area == BitArea) {
        // Takes 0 to 255, not just 0 and 1. The bit branch returns here, so presetWords is marked
        // for words only.
        regs.bits[index] = std::uint8_t(parseInteger(valueText, 0, 255, "bit value"));
        return QString("%1 = %2").arg(registerLabel(area, index)).arg(regs.bits[index]);
    }
    if (inUnit) {
        // A name takes its value in the register's unit, held in tenths: 25.3 becomes 253, and
        // -0.5 for a signed register becomes -5, stored as 65531. Unsigned registers go up to
        // 6553.5. The dereference relies on the index having come from a named register of this
        // area.
        const RegisterInfo &r = *findRegister(area, index);
        const auto tenths = parseTenths(valueText);
        if (!tenths)
            throw Fault{QString("value '%1' for %2 is not a number with at most one decimal")
                            .arg(quoted(valueText), key)};
        const int low = isSigned(r) ? -32768 : 0, high = isSigned(r) ? 32767 : 65535;
        if (*tenths < low || *tenths > high)
            throw Fault{QString("value %1 for %2 out of range %3..%4")
                            .arg(quoted(valueText), key, tenthsText(low), tenthsText(high))};
        regs.words[index] = std::uint16_t(*tenths);
    } else {
        // An index takes the raw word, not tenths, in either reading of the 16 bits: -5 and 65531
        // store the same word.
        regs.words[index] = std::uint16_t(parseInteger(valueText, -32768, 65535, "word value"));
    }
    // Reached only after the value was accepted and stored; a Fault leaves both the word and this
    // mark as they were.
    regs.presetWords.set(std::size_t(index));
    return QString("%1 = %2").arg(registerLabel(area, index), wordValueText(index, regs.words[index]));
}

QString setGate(Registers &regs, const QString &state)
{
    // The comparison is case-sensitive, so "Open" is a Fault and leaves the bit alone.
    if (state == "open")
        regs.bits[kGateBit] = 1;
    else if (state == "closed")
        regs.bits[kGateBit] = 0;
    else
        throw Fault{QString("gate '%1': open or closed").arg(quoted(state))};
    return QString("%1 = %2").arg(registerLabel(BitArea, kGateBit)).arg(regs.bits[kGateBit]);
}

namespace {

// The first byte that cannot be in a text file (a control byte other than tab, CR and
// LF, or one that is not UTF-8), as "byte 0x00", with its offset; or nothing.
std::optional<std::pair<int, unsigned>> firstNonText(const QByteArray &bytes)
{
    // The scan below ends at the first byte that is not UTF-8, so whichever comes first, that byte
    // or a control byte, is reported.
    int at = firstNonUtf8(bytes).value_or(bytes.size());
    for (int i = 0; i < at; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) {
            at = i;
            break;
        }
    }
    if (at == bytes.size())
        return std::nullopt;
    return std::make_pair(at, unsigned(static_cast<unsigned char>(bytes[at])));
}

} // namespace

void loadPresetFile(Registers &regs, const QString &path, const PresetSection *extra)
{
    const QString name = quotedPath(path);
    const QFileInfo info(path);
    QFile file(path);
    // A FIFO or a device is not opened at all: reading one could wait for ever.
    const char *const why = !info.exists() ? "no such file"
                          : info.isDir()   ? "it is a directory"
                          : !info.isFile() ? "not a regular file"
                          : nullptr;
    if (why)
        throw Fault{QString("cannot read preset file %1: %2").arg(name, why)};
    if (!file.open(QIODevice::ReadOnly))
        throw Fault{QString("cannot read preset file %1: not readable (%2)").arg(name, file.errorString())};
    // Files under /proc report a size of 0: the size is what can be read.
    QByteArray bytes = file.read(kMaxPresetFileBytes + 1);
    // One byte more than the limit was asked for: 65537 bytes read prove the file too large
    // without reading the rest.
    if (bytes.size() > kMaxPresetFileBytes)
        throw Fault{QString("%1 is larger than %2 KiB: not a preset file").arg(name).arg(kMaxPresetFileBytes / 1024)};
    // Left in, the mark would stand before the first character, and a first line of [words] would
    // no longer begin with '['.
    if (bytes.startsWith("\xef\xbb\xbf"))  // a byte order mark, as Windows editors write
        bytes.remove(0, 3);
    // Notepad's "Unicode" and PowerShell's > write UTF-16, which begins with its mark.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        throw Fault{QString("%1 is UTF-16 text (it starts with a UTF-16 byte order mark): save it as UTF-8").arg(name)};
    if (const auto bad = firstNonText(bytes)) {
        const int line = bytes.left(bad->first).count('\n') + 1;
        throw Fault{QString("%1:%2: byte 0x%3: not a text file")
                        .arg(name).arg(line).arg(bad->second, 2, 16, QChar('0'))};
    }

    // Splitting at LF leaves the CR of a CR LF line end, which trimmed() takes off below.
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    QString section;
    bool inExtra = false;  // the section is the caller's extra one
    QMap<QString, int> seen;  // "section/key" -> line
    for (int n = 0; n < lines.size(); ++n) {
        const QString where = QString("%1:%2: ").arg(name).arg(n + 1);
        const QString text = lines[n].trimmed();
        if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
            continue;
        if (text.startsWith('[')) {
            const int close = text.indexOf(']');
            const QString rest = close < 0 ? QString() : text.mid(close + 1).trimmed();
            if (close < 0 || !(rest.isEmpty() || rest.startsWith(';') || rest.startsWith('#')))
                throw Fault{where + QString("'%1' is not a section header: [bits] or [words]").arg(quoted(text))};
            section = text.mid(1, close - 1).trimmed();
            inExtra = extra && section == extra->name;
            if (inExtra && !extra->refusal.isEmpty())
                throw Fault{where + extra->refusal};
            QStringList known = QStringList() << "bits" << "words";
            if (extra)
                known << extra->name;
            // Catches a spelling such as [Words] to name the right one. Inside this loop, name is
            // a section and hides the file's name, which is already part of where.
            for (const QString &name : known) {
                if (section != name && section.compare(name, Qt::CaseInsensitive) == 0)
                    throw Fault{where + QString("unknown section [%1]: section names are lower case, [%2]")
                                            .arg(quoted(section), name)};
            }
            if (!inExtra && section != "bits" && section != "words")
                throw Fault{where + QString("unknown section [%1]; use [bits] and [words]").arg(quoted(section))};
            continue;
        }
        const int eq = text.indexOf('=');
        if (eq < 0)
            throw Fault{where + QString("'%1' is not NAME=VALUE").arg(quoted(text))};
        const QString key = text.left(eq).trimmed();
        QString value = text.mid(eq + 1);
        for (int i = 0; i < value.size(); ++i) {
            if (value[i] == ';' || value[i] == '#') {  // a comment after the value
                value.truncate(i);
                break;
            }
        }
        if (section.isEmpty())
            throw Fault{where + QString("key '%1' outside [bits] and [words]").arg(quoted(key))};
        if (!inExtra && !findRegister(key))
            throw Fault{where + QString("unknown register '%1' in [%2]").arg(quoted(key), section)};
        // The id holds the section name, so a section opened a second time still finds its
        // duplicates.
        const QString id = section + "/" + key;
        if (seen.contains(id))
            throw Fault{where + QString("'%1' is already set on line %2").arg(key).arg(seen[id])};
        seen[id] = n + 1;
        try {
            if (inExtra)
                extra->set(key, value.trimmed());
            else
                setPreset(regs, section == "bits" ? BitArea : WordArea, key + "=" + value);
        } catch (const Fault &fault) {
            throw Fault{where + fault.message};
        }
    }
    // Runs after the loop, so that check() sees the registers with every line applied. It is
    // called even if the file has no extra section.
    if (!extra || !extra->refusal.isEmpty() || !extra->check)
        return;
    QStringList keys;
    const QString conflict = extra->check(regs, &keys);
    if (conflict.isEmpty())
        return;
    int line = 0;
    for (const QString &key : keys)
        line = qMax(line, seen.value(key));
    throw Fault{(line > 0 ? QString("%1:%2: ").arg(name).arg(line) : name + ": ") + conflict};
}

QStringList registerLines(const Registers &regs)
{
    QStringList out;
    for (const auto &r : kRegisterMap)
        out << "  " + registerLabel(r.area, r.index) + " = " + registerValue(regs, r);
    return out;
}

QString registerValue(const Registers &regs, const RegisterInfo &r)
{
    return r.area == BitArea ? QString::number(regs.bits[r.index]) : wordValueText(r.index, regs.words[r.index]);
}

// A stored 65531 comes back as -5 from a signed register and as 65531 from an unsigned one, as the
// raw number and not scaled to the unit.
int driverValue(const Registers &regs, const RegisterInfo &r)
{
    if (r.area == BitArea)
        return regs.bits[r.index];
    return isSigned(r) ? int(std::int16_t(regs.words[r.index])) : int(regs.words[r.index]);
}

} // namespace tools
