#include "app/filetyperegistration.h"

#include "gui/appsettings.h"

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

// The program as the first word of a desktop entry's Exec value: in double quotes, with the
// characters that stay special inside them escaped; then escaped once more because the value
// is a string, whose own escape character is the backslash; and a literal percent sign
// doubled, since "%f" and its kin are field codes.
QString execProgram(const QString &path)
{
    QString quoted;
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString value(QLatin1Char('"'));
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            value += QLatin1Char('%');
        value += c;
    }
    return value + QLatin1Char('"');
}

// A line break would end the Exec line and start one of the folder's choosing; no other
// control character belongs in a program's path either.
bool hasControlCharacters(const QString &text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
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
    // Such a folder cannot be written into an entry that means what it says: nothing is
    // registered, the same as for a desktop that refuses the files.
    if (hasControlCharacters(programFolder))
        return;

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
                                                 "Exec=") + execProgram(program).toUtf8()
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
