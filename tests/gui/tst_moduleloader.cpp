#include "gui/moduleloader.h"
#include "help/helpmodule.h"
#include "print/resultsprinter.h"
#include "watch/chart/pricechart.h"
#include "watch/gui/watchmodule.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Asks for a module by name as one interface; the instance as QObject, or null.
using Ask = std::function<QObject *(const QString &module, QString *error)>;

template<typename Interface>
Ask ask()
{
    return [](const QString &module, QString *error) -> QObject * {
        return dynamic_cast<QObject *>(loadModule<Interface>(module, error));
    };
}

} // namespace

Q_DECLARE_METATYPE(Ask)

// The modules the program loads on first use, found in the program folder's "modules" as the
// build lays it out.
class TestModuleLoader : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setModuleFolderForTesting(QString());
    }

    void cleanupTestCase()
    {
        setModuleFolderForTesting(QString());
    }

    void eachModuleByItsInterface_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<Ask>("asked");
        QTest::addRow("help viewer") << kHelpModule << ask<HelpModule>();
        QTest::addRow("printing") << kPrintModule << ask<PrintModule>();
        QTest::addRow("watch list") << kWatchModule << ask<WatchModule>();
        QTest::addRow("price chart") << kPriceChartModule << ask<PriceChartModule>();
    }

    // Loaded once: a second call hands back the same instance.
    void eachModuleByItsInterface()
    {
        QFETCH(QString, module);
        QFETCH(Ask, asked);
        QString error;
        QObject *first = asked(module, &error);
        QVERIFY2(first, qPrintable(error));
        QCOMPARE(asked(module, &error), first);
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<Ask>("asked");
        // Where the module is looked for: an empty folder, or one with this file in its place.
        QTest::addColumn<bool>("ownFolder");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reported"); // the start of the error, %1 the file
        QTest::addRow("missing") << kHelpModule << ask<HelpModule>() << false << QByteArray()
                                 << QStringLiteral("%1 was not found");
        QTest::addRow("not a library") << kPrintModule << ask<PrintModule>() << false
                                       << QByteArray("not a library\n") << QString();
        QTest::addRow("another module's interface") << kPrintModule << ask<HelpModule>() << true << QByteArray()
                                                    << QStringLiteral("cartolan-print is not the module expected");
    }

    void failuresAreReported()
    {
        QFETCH(QString, module);
        QFETCH(Ask, asked);
        QFETCH(bool, ownFolder);
        QFETCH(QByteArray, contents);
        QFETCH(QString, reported);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("lib") + module + QStringLiteral(".so"));
        if (!contents.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(contents), contents.size());
        }
        if (!ownFolder)
            setModuleFolderForTesting(folder.path());
        QString error;
        QVERIFY(!asked(module, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith(reported.replace(QStringLiteral("%1"), file)), qPrintable(error));
        if (!contents.isEmpty())
            QVERIFY2(error.contains(file), qPrintable(error));
    }
};

QTEST_MAIN(TestModuleLoader)
#include "tst_moduleloader.moc"
