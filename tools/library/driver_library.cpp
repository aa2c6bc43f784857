#include "tools/library/driver_library.h"

#include "tools/words/messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace tools {

namespace {

// "PATH lacks entry points A, B".
Fault missingEntryPoints(const QString &path, const std::vector<std::string> &names)
{
    QStringList missing;
    for (const std::string &name : names)
        missing << QString::fromStdString(name);
    return Fault{QString("%1 lacks entry point%2 %3")
                     .arg(quotedPath(path), missing.size() > 1 ? "s" : "", missing.join(", "))};
}

} // namespace

DriverLibrary::DriverLibrary(const QString &given)
{
    const QString absolute = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const QString native = nativePath(absolute);
    // Where it was looked for, when that is not what the user wrote.
    const QString where = absolute == given || native == given
                              ? quotedPath(native)
                              : QString("%1 (looked for %2)").arg(quotedPath(given), quotedPath(native));
    const QString refused = refusal(absolute);
    if (!refused.isEmpty())
        throw Fault{QString("cannot load %1: %2").arg(where, refused)};

    library_.reset(new loader::Library(loaderPath(native), loader::BesideLibraryLoad));
    if (!library_->loaded())
        throw Fault{QString("cannot load %1: %2").arg(where, loadFailure(library_->failure(), native))};
    if (!library_->missing().empty()) {
        const Fault fault = missingEntryPoints(native, library_->missing());
        library_.reset();
        throw fault;
    }
    path_ = native;
}

QString libraryPath(bool given, const QString &option)
{
    if (given) {
        if (option.isEmpty())
            throw Fault{"bad --library '': the path of the library to load"};
        return option;
    }
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(QString::fromLatin1(loader::kLibraryFile));
    if (QFileInfo(beside).exists())
        return beside;
    // The build's own library; a relative path (the Windows build's) is from the program.
    const QString built = QDir::cleanPath(programDir.filePath(QString::fromUtf8(QUORVANE_LIBRARY_PATH)));
    if (QFileInfo(built).exists())
        return built;
    throw Fault{QString("cannot load %1: no such file beside the program or where it was built (looked for %2 and %3)")
                    .arg(QString::fromLatin1(loader::kLibraryFile), quotedPath(nativePath(beside)), quotedPath(nativePath(built)))};
}

} // namespace tools
