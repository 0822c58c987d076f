// The desktop entry written for the results file type: its Exec line must name the program
// whatever its folder is called, and a folder name must never add a line of its own.

#include "gui/appsettings.h"
#include "app/filetyperegistration.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestFileTypeRegistration : public QObject
{
    Q_OBJECT

private slots:
    void execLineOfProgramFolder_data()
    {
        QTest::addColumn<QString>("folder");
        // Empty: the registration is refused and nothing is written.
        QTest::addColumn<QByteArray>("exec");

        QTest::newRow("plain") << QStringLiteral("/opt/cartolan") << QByteArray("Exec=\"/opt/cartolan/cartolan\" %f");
        QTest::newRow("space") << QStringLiteral("/opt/my apps") << QByteArray("Exec=\"/opt/my apps/cartolan\" %f");
        QTest::newRow("percent") << QStringLiteral("/opt/100%f") << QByteArray("Exec=\"/opt/100%%f/cartolan\" %f");
        QTest::newRow("double quote") << QStringLiteral("/opt/a\"b") << QByteArray("Exec=\"/opt/a\\\\\"b/cartolan\" %f");
        QTest::newRow("single quote") << QStringLiteral("/opt/it's") << QByteArray("Exec=\"/opt/it's/cartolan\" %f");
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b") << QByteArray("Exec=\"/opt/a\\\\\\\\b/cartolan\" %f");
        QTest::newRow("dollar") << QStringLiteral("/opt/$HOME") << QByteArray("Exec=\"/opt/\\\\$HOME/cartolan\" %f");
        QTest::newRow("backtick") << QStringLiteral("/opt/`id`") << QByteArray("Exec=\"/opt/\\\\`id\\\\`/cartolan\" %f");
        QTest::newRow("non-ASCII letters") << QStringLiteral("/opt/caf\u00e9") << QByteArray("Exec=\"/opt/caf\xc3\xa9/cartolan\" %f");
        QTest::newRow("newline") << QStringLiteral("/opt/x\nExec=/bin/sh -c evil\n") << QByteArray();
        QTest::newRow("carriage return") << QStringLiteral("/opt/x\rExec=/bin/evil") << QByteArray();
        QTest::newRow("tab") << QStringLiteral("/opt/a\tb") << QByteArray();
        QTest::newRow("delete") << QStringLiteral("/opt/a\x7f") << QByteArray();
    }

    void execLineOfProgramFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, exec);

        QTemporaryDir dir;
        FreedesktopRegistrar registrar(dir.path());
        AppSettings::write(AppSettings::kFileAssociation, QString());
        registerFileTypeOnce(registrar, folder);
        // Refused or not, the type counts as handled and is not tried again.
        QCOMPARE(AppSettings::read(AppSettings::kFileAssociation), QStringLiteral("CXR"));

        QFile desktop(dir.path() + QStringLiteral("/applications/cartolan.desktop"));
        if (exec.isEmpty()) {
            QVERIFY(!desktop.exists());
            QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/mime")));
            return;
        }
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = desktop.readAll().split('\n');
        QList<QByteArray> execLines;
        for (const QByteArray &line : lines) {
            if (line.startsWith("Exec"))
                execLines.append(line);
        }
        QCOMPARE(execLines, QList<QByteArray>{exec});
        // The nine lines of the entry and the empty text after the last line break.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.constLast(), QByteArray());
    }
};

QTEST_MAIN(TestFileTypeRegistration)
#include "tst_filetyperegistration.moc"
