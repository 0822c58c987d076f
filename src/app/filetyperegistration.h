#pragma once

#include <QString>

// Registers the results file type (".cxr", "Cartolan Search Results") with the desktop so
// that opening such a file starts Cartolan with it. Results are not looked at: a desktop
// that refuses the registration simply keeps its old state.
class FileTypeRegistrar
{
public:
    virtual ~FileTypeRegistrar() = default;
    virtual void RegisterFileType(const QString &programFolder) = 0;
};

// The freedesktop form: a shared-mime-info package, a desktop entry and the type's icon,
// per user under $XDG_DATA_HOME (default ~/.local/share), then the desktop's caches are
// refreshed with the tools that are present.
class FreedesktopRegistrar : public FileTypeRegistrar
{
public:
    static const QString kMimeType;     // application/x-cartolan-results
    static const QString kDesktopFile;  // cartolan.desktop

    // dataHome empty: $XDG_DATA_HOME or ~/.local/share.
    explicit FreedesktopRegistrar(const QString &dataHome = QString());
    void RegisterFileType(const QString &programFolder) override;

    QString dataHome() const { return m_dataHome; }

private:
    QString m_dataHome;
};

// Start-up's rule: registration runs unless "FileAssociation" is exactly "CXR", and the
// value becomes "CXR" whatever happened, so it is attempted once per user.
void registerFileTypeOnce(FileTypeRegistrar &registrar, const QString &programFolder);
