#include "app/filetyperegistration.h"

#include "app/appsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>

const QString FreedesktopRegistrar::kMimeType = QStringLiteral("application/x-cartolan-results");
const QString FreedesktopRegistrar::kDesktopFile = QStringLiteral("cartolan.desktop");

namespace {

const QString kRegisteredValue = QStringLiteral("CXR");
const QString kTypeComment = QStringLiteral("Cartolan Search Results");

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(contents) == contents.size();
}

// Desktop entry Exec values quote arguments that hold spaces or specials.
QString quotedExec(const QString &path)
{
    static const QString specials = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : path)
        needsQuotes = needsQuotes || specials.contains(c);
    if (!needsQuotes)
        return path;
    QString escaped;
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void runIfPresent(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (process.waitForStarted(3000) && !process.waitForFinished(10000))
        process.kill();
}

} // namespace

FreedesktopRegistrar::FreedesktopRegistrar(const QString &dataHome)
    : m_dataHome(dataHome)
{
    if (m_dataHome.isEmpty()) {
        const QByteArray fromEnvironment = qgetenv("XDG_DATA_HOME");
        m_dataHome = fromEnvironment.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share")
                                               : QString::fromLocal8Bit(fromEnvironment);
    }
}

void FreedesktopRegistrar::RegisterFileType(const QString &programFolder)
{
    const QString iconName = QString(kMimeType).replace(QLatin1Char('/'), QLatin1Char('-'));

    const QByteArray mimeXml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"") + kMimeType.toUtf8() + QByteArrayLiteral("\">\n"
        "    <comment>") + kTypeComment.toUtf8() + QByteArrayLiteral("</comment>\n"
        "    <icon name=\"") + iconName.toUtf8() + QByteArrayLiteral("\"/>\n"
        "    <glob pattern=\"*.cxr\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    writeFile(m_dataHome + QStringLiteral("/mime/packages/cartolan-results.xml"), mimeXml);

    const QString program = programFolder + QStringLiteral("/cartolan");
    const QByteArray desktop = QByteArrayLiteral("[Desktop Entry]\n"
                                                 "Type=Application\n"
                                                 "Name=Brimvex Cartolan\n"
                                                 "Comment=Search shopping services and compare offers\n"
                                                 "Exec=") + quotedExec(program).toUtf8()
        + QByteArrayLiteral(" %f\n"
                            "Icon=cartolan")
        + QByteArrayLiteral("\nMimeType=") + kMimeType.toUtf8()
        + QByteArrayLiteral(";\nCategories=Network;\nTerminal=false\n");
    writeFile(m_dataHome + QStringLiteral("/applications/") + kDesktopFile, desktop);

    // The program folder's icons into the user's hicolor theme: the scalable pictures serve
    // every size, the 48 px ones serve desktops without an SVG renderer.
    const QString icons = m_dataHome + QStringLiteral("/icons/hicolor/");
    const QList<QPair<QString, QString>> iconCopies = {
        {QStringLiteral("/results.png"), QStringLiteral("48x48/mimetypes/") + iconName + QStringLiteral(".png")},
        {QStringLiteral("/results.svg"), QStringLiteral("scalable/mimetypes/") + iconName + QStringLiteral(".svg")},
        {QStringLiteral("/cartolan.png"), QStringLiteral("48x48/apps/cartolan.png")},
        {QStringLiteral("/cartolan.svg"), QStringLiteral("scalable/apps/cartolan.svg")}};
    for (const auto &copy : iconCopies) {
        const QString icon = programFolder + copy.first;
        const QString iconTarget = icons + copy.second;
        if (QFile::exists(icon)) {
            QDir().mkpath(QFileInfo(iconTarget).absolutePath());
            QFile::remove(iconTarget);
            QFile::copy(icon, iconTarget);
        }
    }

    runIfPresent(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")});
    runIfPresent(QStringLiteral("update-desktop-database"), {m_dataHome + QStringLiteral("/applications")});
    runIfPresent(QStringLiteral("xdg-mime"), {QStringLiteral("default"), kDesktopFile, kMimeType});
}

void registerFileTypeOnce(FileTypeRegistrar &registrar, const QString &programFolder)
{
    if (AppSettings::read(AppSettings::kFileAssociation) == kRegisteredValue)
        return;
    registrar.RegisterFileType(programFolder);
    AppSettings::write(AppSettings::kFileAssociation, kRegisteredValue);
}
