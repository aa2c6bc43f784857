/*
 * Parses arguments against a table of option specs and builds the help text from the same table.
 * parse() files option values under the option's long name, whichever spelling was typed, and
 * everything else as positional; bad input is thrown as a Fault. value() and printedInformation()
 * report on what the last parse() stored.
 */
#include "tools/words/command_line.h"

#include "tools/words/messages.h"

#include <QCoreApplication>

#include <cstdio>

namespace tools {

CommandLine::CommandLine(const QString &program, const QString &usage, const QString &description,
                         std::vector<OptionSpec> options, const QString &footer)
    : program_(program), usage_(usage), description_(description), options_(std::move(options)), footer_(footer)
{
    // Added behind the caller's options, so they come last in the help, and find() prefers a
    // caller's option of the same name. Neither has a value name, which makes them flags.
    options_.push_back({"help", "h", nullptr, "Print this help and exit."});
    options_.push_back({"version", nullptr, nullptr, "Print the version and exit."});
}

const OptionSpec *CommandLine::find(const QString &name) const
{
    for (const OptionSpec &o : options_) {
        if (name == QLatin1String(o.name) || (o.alias && name == QLatin1String(o.alias)))
            return &o;
    }
    return nullptr;
}

namespace {

// "-25.0", "-.5": a value, not an option.
bool looksNegative(const QString &a)
{
    return a.size() > 1 && a[0] == '-' && (a[1].isDigit() || a[1] == '.');
}

} // namespace

void CommandLine::parse(const QStringList &arguments)
{
    values_.clear();
    positional_.clear();
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // A lone "-", a negative number such as "-25.0" and whatever follows "--" are positional.
        if (optionsEnded || a == "-" || !a.startsWith('-') || looksNegative(a)) {
            positional_ << a;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = a.startsWith("--");
        QString name = a.mid(isLong ? 2 : 1);
        QString inlineValue;
        bool hasInline = false;
        // Only a long option is split, at its first equals sign: "--a=b=c" gives name a and value
        // "b=c". A short one keeps the sign in its name and is refused below.
        const int eq = name.indexOf('=');
        if (isLong && eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
            hasInline = true;
        }
        const OptionSpec *o = find(name);
        // find() does not know how many dashes were typed, so the lengths are checked here:
        // "-help" and "--h" are refused although both names exist.
        if (!o || (!isLong && name.size() != 1) || (isLong && name.size() == 1))
            throw Fault{QString("Unknown option '%1%2'; see %3 --help.").arg(isLong ? "--" : "-", quoted(name), program_)};
        const QString key = QLatin1String(o->name);
        if (!o->valueName) {
            if (hasInline)
                throw Fault{QString("--%1 takes no value").arg(key)};
            // Creates an entry with an empty list: the flag counts as given, while value() still
            // returns its fallback.
            values_[key];
            continue;
        }
        if (hasInline) {
            values_[key] << inlineValue;
            continue;
        }
        if (i + 1 >= arguments.size())
            throw Fault{QString("Missing value after '%1'.").arg(quoted(a))};
        // The next argument is taken whatever it looks like, so a value may begin with a dash; the
        // step of i keeps it from being parsed again.
        values_[key] << arguments[++i];
    }
}

QString CommandLine::value(const QString &name, const QString &fallback) const
{
    const QStringList v = values_.value(name);
    // The last one given wins. An explicit empty value, as in "--name=", is returned as empty and
    // does not bring the fallback.
    return v.isEmpty() ? fallback : v.last();
}

QString CommandLine::helpText() const
{
    QString text = "Usage:\n";
    for (const QString &line : usage_.split('\n'))
        text += "  " + line + "\n";
    text += "\n" + description_ + "\n\nOptions:\n";
    QStringList left;
    int width = 0;
    std::vector<const OptionSpec *> listed;
    for (const OptionSpec &o : options_) {
        // An option without help text is still parsed but stays out of the list.
        if (!o.help)
            continue;
        listed.push_back(&o);
        QString l = o.alias ? QString("-%1, --%2").arg(o.alias, o.name) : QString("    --%1").arg(o.name);
        if (o.valueName)
            l += QString(" %1").arg(o.valueName);
        // The column width is known only after all entries are built, so the text is written in a
        // second pass; listed and left must stay in step for that.
        width = qMax(width, l.size());
        left << l;
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        text += "  " + left[int(i)].leftJustified(width + 2) + listed[i]->help + "\n";
    return text + "\n" + footer_ + "\n";
}

QString CommandLine::versionText() const
{
    return program_ + " " + QString::fromLatin1(QUORVANE_VERSION);
}

bool CommandLine::printedInformation() const
{
    // Help wins when both are given. The result is true if something was printed, false if neither
    // option was set.
    if (isSet("help"))
        std::fputs(helpText().toUtf8().constData(), stdout);
    else if (isSet("version"))
        printLine(versionText());
    else
        return false;
    std::fflush(stdout);
    return true;
}

} // namespace tools
