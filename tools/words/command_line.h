// The tools' command lines: long options with a value ("--port DEVICE" or
// "--port=DEVICE"), switches, one-letter aliases, and positional arguments. An argument
// that looks like a negative number ("SET1 -25.0") is positional. Plain Qt Core, so the
// same parser serves Qt 4 builds, which have no QCommandLineParser.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace tools {

struct OptionSpec {
    const char *name;       // "port"
    const char *alias;      // one letter ("v") or nullptr
    const char *valueName;  // "DEVICE", or nullptr for a switch
    const char *help;       // nullptr: taken, but not listed (an option the platform refuses)
};

class CommandLine {
public:
    // `usage` lines follow "Usage:", `footer` (the exit statuses) ends the help text.
    // --help and --version are added to `options`.
    CommandLine(const QString &program, const QString &usage, const QString &description,
                std::vector<OptionSpec> options, const QString &footer);

    // Throws a Fault (status 2) for an unknown option (pointing at --help) or a missing
    // value.
    void parse(const QStringList &arguments);

    bool isSet(const QString &name) const { return values_.contains(name); }
    // The last value given for `name`, or `fallback`.
    QString value(const QString &name, const QString &fallback = QString()) const;
    QStringList values(const QString &name) const { return values_.value(name); }
    const QStringList &positional() const { return positional_; }

    QString helpText() const;
    QString versionText() const;
    // Prints the help or the version on stdout when asked for: then the program is done.
    bool printedInformation() const;

private:
    const OptionSpec *find(const QString &name) const;

    QString program_;
    QString usage_;
    QString description_;
    std::vector<OptionSpec> options_;
    QString footer_;
    QMap<QString, QStringList> values_;
    QStringList positional_;
};

// The program's arguments, decoded as UTF-8 (the terminal's text, whatever the locale
// says), without the program's name.
QStringList programArguments(int argc, char **argv);

} // namespace tools
