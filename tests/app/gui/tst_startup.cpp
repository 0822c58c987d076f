#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// What the program maps before its window has painted. Whatever the first paint does not
// need waits for its first use: the modules with the help viewer and printing, their Qt
// libraries, and Qt's image format plugins; Qt Network is not used at all.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString program = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        if (!QFile::exists(program))
            QSKIP("the cartolan program is not built");
        QVERIFY(m_home.isValid());
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Ends the program at the first turn of its event loop after the window has painted.
        env.insert(QStringLiteral("CARTOLAN_REPORT_STARTUP"), QStringLiteral("1"));
        // The dynamic loader names every file it maps, at start and later.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        QProcess cartolan;
        cartolan.setProcessEnvironment(env);
        cartolan.start(program, {});
        QVERIFY(cartolan.waitForFinished(60000));
        m_log = cartolan.readAllStandardError();
        QCOMPARE(cartolan.exitCode(), 0);
        QVERIFY2(m_log.contains("painted"), m_log.right(2000).constData());
        QVERIFY2(m_log.contains("file=libQt6Widgets.so.6"), "the loader's log was not captured");
    }

    void notMappedBeforeFirstPaint_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("help module") << QByteArrayLiteral("libcartolan-help.so");
        QTest::newRow("Qt Help") << QByteArrayLiteral("libQt6Help.so");
        QTest::newRow("Qt Sql") << QByteArrayLiteral("libQt6Sql.so");
        QTest::newRow("print module") << QByteArrayLiteral("libcartolan-print.so");
        QTest::newRow("Qt Print Support") << QByteArrayLiteral("libQt6PrintSupport.so");
        QTest::newRow("watch module") << QByteArrayLiteral("libcartolan-watch.so");
        QTest::newRow("chart module") << QByteArrayLiteral("libcartolan-chart.so");
        QTest::newRow("Qt Charts") << QByteArrayLiteral("libQt6Charts.so");
        QTest::newRow("sources module") << QByteArrayLiteral("libcartolan-sources.so");
        QTest::newRow("libxml2") << QByteArrayLiteral("libxml2.so");
        QTest::newRow("image format plugins") << QByteArrayLiteral("/imageformats/");
        // The window and its searches use the system's sockets directly.
        QTest::newRow("Qt Network") << QByteArrayLiteral("libQt6Network.so");
    }

    void notMappedBeforeFirstPaint()
    {
        QFETCH(QByteArray, file);
        for (const QByteArray &line : m_log.split('\n')) {
            if (line.contains("file=") && line.contains(file))
                QFAIL(line.trimmed().constData());
        }
    }

private:
    QTemporaryDir m_home;
    QByteArray m_log;
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
