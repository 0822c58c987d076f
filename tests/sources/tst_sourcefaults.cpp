/*
 * Drives SourceAdapter against small in-process servers and compares what it reports with fixed
 * expectations. A typical test hands an HttpTestServer one prepared answer, builds an adapter with
 * adapterFor, runs searchOnce, and then checks the SearchRecord (offers, errors, done count)
 * against the adapter's own httpOutcome. initTestCase has to succeed first, because it creates the
 * certificate and loads the TLS configurations that the https tests share. Tests also share one
 * temporary directory and the process environment, so cleanup resets the certificate variables and
 * the record of resting shops between rows.
 */
#include "httptestserver.h"
#include "sourcetesting.h"
#include "sources/httpfetch.h"
#include "sources/restingstate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTest>

// What a source's fetch does when the shop, its certificate or its page goes wrong, over
// real sockets on 127.0.0.1. Every search ends, with Done once, and says what happened.
class TestSourceFaults : public QObject
{
    Q_OBJECT

private:
    // Holds cert.pem, key.pem, named.pem and resting.json. It is one directory for the whole run,
    // so a file left by one test is seen by the next unless cleanup removes it.
    QTemporaryDir m_dir;
    QSslConfiguration m_tls;        // a certificate made for this run
    QSslConfiguration m_expiredTls; // one that expired in 2020 (a fixture: OpenSSL cannot back-date)
    // The fixed clock that adapterFor gives its adapters, so that rest times can be compared
    // exactly. The Retry-After date row depends on it: 13:00 GMT on the same day is 3600 seconds
    // ahead.
    const QDateTime m_now = QDateTime(QDate(2027, 1, 2), QTime(12, 0), Qt::UTC);

    // Builds the server side of a TLS connection from a PEM certificate and its RSA key. A file
    // that cannot be opened aborts the whole run through qFatal, since no https test could mean
    // anything without it.
    static QSslConfiguration serverTls(const QString &certFile, const QString &keyFile)
    {
        QFile cert(certFile);
        QFile key(keyFile);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            qFatal("no certificate in %s", qPrintable(certFile));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        tls.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        // This is the server's setting: it asks the client for no certificate. It does not loosen
        // the client's check of the server, which is what the certificate tests exercise.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }

    QString certFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    // TEST_DATA_DIR must be a string literal macro, because it is joined to the rest of the path
    // by literal concatenation.
    static QString expiredCertFile() { return QStringLiteral(TEST_DATA_DIR "/data/expired-cert.pem"); }

    // Gives a new adapter for a JSON shop at origin, with the pinned clock. Each call points at
    // the same resting.json, so a second adapter sees the rest that a first one recorded. Tests
    // that need another definition copy this adapter's definition, change it and construct their
    // own SourceAdapter; they must then set the resting file again, and they run without the
    // pinned clock.
    std::unique_ptr<SourceAdapter> adapterFor(const QString &origin, const QString &path = QStringLiteral("/s?q={query}"))
    {
        SourceDefinition definition = testSource(SourceDefinition::Format::Json, origin, path);
        definition.fields = {{QStringLiteral("item"), QStringLiteral("name")},
                             {QStringLiteral("price"), QStringLiteral("price")}};
        auto adapter = std::make_unique<SourceAdapter>(definition);
        adapter->setRestingFile(m_dir.filePath(QStringLiteral("resting.json")));
        adapter->setNow([this] { return m_now; });
        return adapter;
    }

    // The search ended once, reached the shop, with this outcome and this one error.
    static void verifyEnded(const SourceAdapter &adapter, const SearchRecord &record,
                            HttpOutcome::Kind kind, const QString &error)
    {
        // A failing check here returns from this helper only. The calling test is marked as failed
        // but carries on with its next line.
        QCOMPARE(record.doneCount, 1);
        QVERIFY(record.offers.isEmpty());
        QCOMPARE(adapter.httpOutcome().kind, kind);
        QVERIFY(adapter.httpOutcome().reached);
        QCOMPARE(record.errors, QStringList{error});
    }

    // A page that yields exactly one offer under the field rules set in adapterFor. Tests of
    // refusals serve it too, so that a page read by mistake would show up as an offer.
    static QByteArray onePage() { return QByteArrayLiteral("[{\"name\":\"Lamp\",\"price\":\"5\"}]"); }

    // A gzip stream of n zero bytes, made with Qt's zlib (qCompress gives a zlib stream:
    // its deflate data is the middle).
    static QByteArray gzipZeros(int n)
    {
        const QByteArray data(n, '\0');
        const QByteArray zlib = qCompress(data, 9);
        // qCompress puts a 4-byte length before the zlib stream, which itself has a 2-byte header
        // and a 4-byte checksum at its end. Dropping 6 bytes in front and 4 behind leaves the bare
        // deflate data: a 100-byte result gives 90 bytes from offset 6.
        const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
        // Computes the CRC-32 that the gzip trailer requires, bit by bit. It starts with all bits
        // set, and the inner expression 0 - (crc & 1) is a mask of all ones when the low bit is
        // set and zero otherwise, so the polynomial is applied without a branch. At 64 MiB that is
        // about 537 million rounds.
        quint32 crc = 0xFFFFFFFFu;
        for (int i = 0; i < n; ++i) { // every byte is zero: nothing to fold in but the shifts
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        // The length 10 must be given: the header contains zero bytes, and a QByteArray built from
        // the bare literal would stop at the first of them, after three bytes.
        QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        gzip += deflate;
        // The gzip trailer is the checksum and then the uncompressed length, both with the lowest
        // byte first. For 64 MiB, n is 0x04000000, so the length is written as 00 00 00 04.
        for (quint32 v : {crc, quint32(n)}) {
            for (int b = 0; b < 4; ++b)
                gzip += char((v >> (8 * b)) & 0xFF);
        }
        return gzip;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QProcess openssl;
        // The key is written without a passphrase (-nodes) because serverTls supplies none. The
        // subjectAltName carries the IP address so that the certificate matches the host the
        // client connects to. The two days of validity count from the real time of the run, not
        // from m_now.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certFile()});
        // Also returns false when openssl could not be started, so a missing program fails here
        // and not at the exit code.
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        m_tls = serverTls(certFile(), m_dir.filePath(QStringLiteral("key.pem")));
        m_expiredTls = serverTls(expiredCertFile(), QStringLiteral(TEST_DATA_DIR "/data/expired-key.pem"));
    }

    // Qt Test calls this after each data row, even a failed one. Without it, trust granted through
    // the environment would carry over into a row that expects a refusal, and a recorded rest
    // could keep a later search from asking its server.
    void cleanup()
    {
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_DIR");
        QFile::remove(m_dir.filePath(QStringLiteral("resting.json")));
    }

    // A restSecs of -1 marks a row after which the shop is not rested. In the other rows the %1 in
    // the error is filled in by the test with the time the rest ends.
    void answersWithHttpErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("restSecs");
        const int httpError = int(HttpOutcome::Kind::HttpError);
        const int resting = int(HttpOutcome::Kind::Resting);
        QTest::newRow("403 is access denied") << 403 << QByteArray() << httpError << QStringLiteral("access denied (HTTP 403)") << qint64(-1);
        QTest::newRow("404") << 404 << QByteArray() << httpError << QStringLiteral("HTTP 404") << qint64(-1);
        QTest::newRow("500") << 500 << QByteArray() << httpError << QStringLiteral("HTTP 500") << qint64(-1);
        QTest::newRow("429 with Retry-After seconds") << 429 << QByteArray("120") << resting
                                                      << QStringLiteral("too many requests (HTTP 429), resting until %1") << qint64(120);
        QTest::newRow("429 with a Retry-After date") << 429 << QByteArray("Sat, 02 Jan 2027 13:00:00 GMT") << resting
                                                     << QStringLiteral("too many requests (HTTP 429), resting until %1") << qint64(3600);
        QTest::newRow("429 without Retry-After rests 5 minutes") << 429 << QByteArray() << resting
                                                                 << QStringLiteral("too many requests (HTTP 429), resting until %1") << qint64(300);
        // 604800 seconds is seven days; the expected rest is capped at 86400, one day.
        QTest::newRow("503 asking for a week rests a day") << 503 << QByteArray("604800") << resting
                                                           << QStringLiteral("service unavailable (HTTP 503), resting until %1") << qint64(86400);
    }
    // Checks one failing status, and for the resting rows goes on to a second search during the
    // rest and a third after it. Only the status and the Retry-After header vary; the body is the
    // same in each row.
    void answersWithHttpErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, kind);
        QFETCH(QString, error);
        QFETCH(qint64, restSecs);

        HttpTestServer server;
        HttpTestServer::Answer answer = HttpTestServer::page("<h1>no</h1>", "text/html");
        answer.status = status;
        // An empty value means that the header is left out altogether, not sent empty.
        if (!retryAfter.isEmpty())
            answer.headers.append(qMakePair(QByteArray("Retry-After"), retryAfter));
        server.setAnswer(answer);
        auto adapter = adapterFor(server.origin());
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("lamp"));
        const HttpOutcome outcome = adapter->httpOutcome();
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.httpStatus, status);
        QVERIFY(outcome.reached);
        QCOMPARE(record.doneCount, 1);
        QVERIFY(record.offers.isEmpty());
        // The rows without a rest are finished here; what follows is about resting only.
        if (restSecs < 0) {
            QCOMPARE(record.errors, QStringList{error});
            return;
        }
        const QDateTime until = m_now.addSecs(restSecs);
        QCOMPARE(outcome.restingUntil, until);
        // The message shows the end of the rest in local time, while m_now is in UTC, so the
        // expected text is converted in the same way. A rest of 120 seconds ends at 12:02 UTC,
        // which a machine at UTC+1 shows as 13:02.
        QCOMPARE(record.errors, QStringList{error.arg(until.toLocalTime().toString(QStringLiteral("HH:mm")))});

        // The rest outlives the adapter: the next search does not ask the shop at all.
        auto next = adapterFor(server.origin());
        const SearchRecord rested = searchOnce(*next, QStringLiteral("lamp"));
        QCOMPARE(next->httpOutcome().kind, HttpOutcome::Kind::Resting);
        QCOMPARE(next->httpOutcome().restingUntil, until);
        QVERIFY(!next->httpOutcome().reached);
        QVERIFY(!next->requestMade());
        QCOMPARE(rested.doneCount, 1);
        // The server's own count confirms what the adapter claims: the one request is from the
        // first search.
        QCOMPARE(server.requests().size(), 1);

        // And once it is over, the shop is asked again.
        next->setNow([until] { return until.addSecs(1); });
        // The server would still answer 429 or 503, so its answer has to be replaced before the
        // third search. That search reuses the adapter that was resting, with its clock moved one
        // second past the end.
        server.setAnswer(HttpTestServer::page(onePage(), "application/json"));
        QCOMPARE(searchOnce(*next, QStringLiteral("lamp")).offers.size(), 1);
    }

    // An empty reason means that the search is expected to succeed. The column trusted says only
    // that SSL_CERT_FILE is set, which is why the SSL_CERT_DIR row has it as false.
    void refusesCertificates_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("trusted through SSL_CERT_FILE") << false << true << QString();
        QTest::newRow("trusted through SSL_CERT_DIR") << false << false << QString();
        QTest::newRow("not trusted") << false << false << QStringLiteral("self-signed");
        QTest::newRow("expired, though trusted") << true << true << QStringLiteral("expired");
    }
    void refusesCertificates()
    {
        QFETCH(bool, expired);
        QFETCH(bool, trusted);
        QFETCH(QString, reason);
        // Three cases: trusted rows name a certificate file, an untrusted row expected to succeed
        // names a directory list, and the remaining row sets nothing. The list starts with a
        // directory that does not exist, so the certificate is found only if the search goes on to
        // the second entry, where it lies under its plain name cert.pem.
        if (trusted)
            qputenv("SSL_CERT_FILE", QFile::encodeName(expired ? expiredCertFile() : certFile()));
        else if (reason.isEmpty())
            qputenv("SSL_CERT_DIR", QFile::encodeName(QStringLiteral("/nonexistent:") + m_dir.path()));
        HttpTestServer server(expired ? &m_expiredTls : &m_tls);
        server.setAnswer(HttpTestServer::page(onePage(), "application/json"));
        auto adapter = adapterFor(server.origin());
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("lamp"));
        QCOMPARE(record.doneCount, 1);
        if (reason.isEmpty()) {
            QCOMPARE(record.errors, QStringList());
            QCOMPARE(record.offers.size(), 1);
            return;
        }
        const HttpOutcome outcome = adapter->httpOutcome();
        QCOMPARE(outcome.kind, HttpOutcome::Kind::CertificateError);
        // A refused handshake does not count as reaching the shop, even though something was
        // listening and accepted the connection.
        QVERIFY(!outcome.reached);
        // Only a key word is looked for, in any case; the full text is then taken from the outcome
        // to build the expected error.
        QVERIFY2(outcome.detail.contains(reason, Qt::CaseInsensitive), qPrintable(outcome.detail));
        QCOMPARE(record.errors, QStringList{QStringLiteral("certificate not trusted (%1)").arg(outcome.detail)});
        QVERIFY(record.offers.isEmpty());
    }

    // Swaps the content behind one unchanged path within the same process. Certificates remembered
    // by path alone would let the second search succeed, as the server presents the same
    // certificate throughout.
    void readsACertificateFileAgainOnceItChanges()
    {
        // One file, trusting the server's certificate and then another.
        const QString named = m_dir.filePath(QStringLiteral("named.pem"));
        // QFile::copy does not overwrite an existing file, so the old one is removed first. The
        // QVERIFY leaves only this lambda when it fails, not the test.
        const auto name = [&named](const QString &certificate) {
            QFile::remove(named);
            QVERIFY(QFile::copy(certificate, named));
        };
        qputenv("SSL_CERT_FILE", QFile::encodeName(named));
        HttpTestServer server(&m_tls);
        server.setAnswer(HttpTestServer::page(onePage(), "application/json"));

        name(certFile());
        auto trusting = adapterFor(server.origin());
        QCOMPARE(searchOnce(*trusting, QStringLiteral("lamp")).offers.size(), 1);

        // The expired certificate serves here simply as a different one: the server's self-signed
        // certificate is no longer in the file, so nothing vouches for it.
        name(expiredCertFile());
        auto distrusting = adapterFor(server.origin());
        QCOMPARE(searchOnce(*distrusting, QStringLiteral("lamp")).offers.size(), 0);
        QCOMPARE(distrusting->httpOutcome().kind, HttpOutcome::Kind::CertificateError);
    }

    void refusesRedirects_data()
    {
        QTest::addColumn<bool>("toPlainHttp");
        QTest::newRow("a redirect loop") << false;
        QTest::newRow("from https to http") << true;
    }
    // Both rows must end as too many redirects, though for different reasons: one shop keeps
    // redirecting to itself, the other points to an address without TLS. In the loop the server
    // must see at least the first request plus one for each redirect allowed, hence kMaxRedirects
    // + 1.
    void refusesRedirects()
    {
        QFETCH(bool, toPlainHttp);
        // The shop's certificate has to be trusted here, or the search would end with a
        // certificate error before any redirect was read.
        qputenv("SSL_CERT_FILE", QFile::encodeName(certFile()));
        HttpTestServer plain;
        plain.setAnswer(HttpTestServer::page(onePage(), "application/json"));
        HttpTestServer server(&m_tls);
        HttpTestServer::Answer redirect;
        redirect.status = 302;
        // The relative address leads back to this server, which gives the same 302 again. The
        // absolute one leads to the plain server, whose good page would produce an offer if the
        // step down to http were taken.
        redirect.headers = {{"Location", toPlainHttp ? plain.origin().toUtf8() + "/s" : QByteArray("/s?q=again")}};
        server.setAnswer(redirect);
        auto adapter = adapterFor(server.origin());
        verifyEnded(*adapter, searchOnce(*adapter, QStringLiteral("lamp")), HttpOutcome::Kind::TooManyRedirects,
                    QStringLiteral("too many redirects"));
        // Must hold in both rows: the loop never names the plain server, and the other redirect
        // must not be followed.
        QCOMPARE(plain.requests().size(), 0);
        // Every redirect allowed was followed (Qt may send a request again on a connection
        // it found closed, so the count can be higher).
        if (!toPlainHttp)
            QVERIFY(server.requests().size() >= HttpFetch::kMaxRedirects + 1);
    }

    // A definition's headers can carry a shop's key: Qt sends a request's headers again to
    // wherever a redirect points, so a source with headers is never taken to another site.
    void keepsHeadersToTheShop_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::newRow("a source with a key header stays at its shop") << true;
        QTest::newRow("a source without headers follows the shop elsewhere") << false;
    }
    // The second server differs from the shop only in its port, and both speak plain http, so the
    // scheme plays no part in the refusal. The row without headers shows that the same redirect is
    // otherwise followed and its page read.
    void keepsHeadersToTheShop()
    {
        QFETCH(bool, withKey);
        HttpTestServer elsewhere;
        elsewhere.setAnswer(HttpTestServer::page(onePage(), "application/json"));
        HttpTestServer server;
        HttpTestServer::Answer redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", elsewhere.origin().toUtf8() + "/s"}};
        server.setAnswer(redirect);
        // The adapter is a temporary, used only for its definition. The definition is copied into
        // the local variable before the temporary goes away at the end of the statement.
        SourceDefinition definition = adapterFor(server.origin())->definition();
        if (withKey)
            definition.headers = {{"X-Key", "s3cr3t-key"}};
        SourceAdapter adapter(definition);
        adapter.setRestingFile(m_dir.filePath(QStringLiteral("resting.json")));
        const SearchRecord record = searchOnce(adapter, QStringLiteral("lamp"));
        // Looks through the raw requests for the key itself. This comes before the count so that a
        // leaked key is reported together with the request that carried it.
        for (const QByteArray &request : elsewhere.requests())
            QVERIFY2(!request.contains("s3cr3t-key"), request.constData());
        if (withKey) {
            verifyEnded(adapter, record, HttpOutcome::Kind::TooManyRedirects, QStringLiteral("too many redirects"));
            QCOMPARE(elsewhere.requests().size(), 0);
        } else {
            QCOMPARE(record.offers.size(), 1);
        }
    }

    void cutsLargePages_data()
    {
        QTest::addColumn<bool>("bomb");
        QTest::newRow("a page over 16 MiB") << false;
        QTest::newRow("a gzip bomb of 64 MiB") << true;
    }
    // Exceeds the limit in two ways: a plain body one byte too long, and a gzip body that is small
    // when sent and grows to 64 MiB. The second is caught only if the bytes are counted after
    // decompression.
    void cutsLargePages()
    {
        QFETCH(bool, bomb);
        HttpTestServer server;
        HttpTestServer::Answer answer;
        answer.headers = {{"Content-Type", "application/json"}};
        if (bomb) {
            answer.body = gzipZeros(64 * 1024 * 1024);
            answer.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            // Guards the test itself. Were the compressed body over the limit, the row would prove
            // no more than the plain one; zeros shrink about a thousandfold, to some 65 KB.
            QVERIFY(answer.body.size() < HttpFetch::kMaxPageBytes);
        } else {
            answer.body = QByteArray(HttpFetch::kMaxPageBytes + 1, ' ');
        }
        server.setAnswer(answer);
        auto adapter = adapterFor(server.origin());
        verifyEnded(*adapter, searchOnce(*adapter, QStringLiteral("lamp")), HttpOutcome::Kind::PageTooLarge,
                    QStringLiteral("page over 16 MiB once decompressed"));
    }

    // An empty detail means that no error is expected, only a page without offers. Otherwise
    // detail is the beginning of the expected error.
    void refusesHostilePages_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("JSON nested 100 000 deep") << int(SourceDefinition::Format::Json)
                                                  << QByteArray(100000, '[') << QStringLiteral("the page is not JSON");
        QTest::newRow("JSON-LD nested 100 000 deep") << int(SourceDefinition::Format::SchemaOrg)
                                                     << "<script type=\"application/ld+json\">" + QByteArray(100000, '[') + "</script>"
                                                     << QString();
        QByteArray many;
        // Four bytes for each of the million tags, plus room for the 12 bytes of opening markup.
        // At about 4 MB the page stays below the size limit, so it is the number of matches that
        // stops it.
        many.reserve(4 * 1000000 + 32);
        many += "<html><body>";
        for (int i = 0; i < 1000000; ++i)
            many += "<br>";
        QTest::newRow("an XPath matching 1 000 000 nodes") << int(SourceDefinition::Format::Html) << many
                                                           << QStringLiteral("results: XPath operation limit exceeded");
    }
    // Each page must end in a reported outcome and not in a crash or a hang. All the bodies are
    // served as text/html, so the definition's format, not the content type, decides how they are
    // read.
    void refusesHostilePages()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        HttpTestServer server;
        server.setAnswer(HttpTestServer::page(body, "text/html; charset=utf-8"));
        auto adapter = adapterFor(server.origin());
        SourceDefinition definition = adapter->definition();
        definition.format = SourceDefinition::Format(format);
        // The rules inherited from adapterFor are for JSON, so the HTML row needs its own: //br
        // selects each of the million nodes, and name(.) gives an item for each.
        if (definition.format == SourceDefinition::Format::Html) {
            definition.results = QStringLiteral("//br");
            definition.fields = {{QStringLiteral("item"), QStringLiteral("name(.)")}};
        }
        SourceAdapter hostile(definition);
        hostile.setRestingFile(m_dir.filePath(QStringLiteral("resting.json")));
        const SearchRecord record = searchOnce(hostile, QStringLiteral("lamp"));
        QCOMPARE(record.doneCount, 1);
        QVERIFY(record.offers.isEmpty());
        QVERIFY(hostile.httpOutcome().reached);
        if (detail.isEmpty()) {
            // A script that cannot be read is passed over: the page simply has no offers.
            QCOMPARE(hostile.httpOutcome().kind, HttpOutcome::Kind::NothingMatched);
            return;
        }
        QCOMPARE(hostile.httpOutcome().kind, HttpOutcome::Kind::RuleError);
        QVERIFY2(hostile.httpOutcome().detail.startsWith(detail), qPrintable(hostile.httpOutcome().detail));
        QCOMPARE(record.errors, QStringList{hostile.httpOutcome().detail});
    }

    // The page is valid JSON but has no products entry. That counts as a shop reached with zero
    // matches, and it is reported through the outcome kind without adding an error.
    void saysWhenNothingMatched()
    {
        HttpTestServer server;
        server.setAnswer(HttpTestServer::page("{\"other\": []}", "application/json"));
        auto adapter = adapterFor(server.origin());
        SourceDefinition definition = adapter->definition();
        definition.results = QStringLiteral("products");
        SourceAdapter empty(definition);
        empty.setRestingFile(m_dir.filePath(QStringLiteral("resting.json")));
        const SearchRecord record = searchOnce(empty, QStringLiteral("lamp"));
        QCOMPARE(empty.httpOutcome().kind, HttpOutcome::Kind::NothingMatched);
        QVERIFY(empty.httpOutcome().reached);
        QCOMPARE(empty.firstReading().matched, 0);
        QCOMPARE(record.errors, QStringList());
    }

    // The server sends the start of a JSON array and then keeps the connection open, so neither
    // more data nor an end arrives. Only the request timeout, 50 milliseconds here, can finish the
    // search.
    void timesOutOnAServerThatNeverCloses()
    {
        HttpTestServer server;
        HttpTestServer::Answer answer = HttpTestServer::page("[{\"name\":", "application/json");
        answer.neverClose = true;
        server.setAnswer(answer);
        auto adapter = adapterFor(server.origin());
        adapter->setRequestTimeout(50);
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("lamp"));
        QCOMPARE(record.doneCount, 1);
        QCOMPARE(record.errors, QStringList{QStringLiteral("Connection timed out")});
        QVERIFY(record.offers.isEmpty());
    }

    // Cancels once the server has answered, while the adapter still waits for the rest of the
    // page. The timeout is ten minutes and the check allows five, so finishing in time can only be
    // due to the cancel. A cancelled search still reports done, and adds no error.
    void stopsMidFetch()
    {
        HttpTestServer server;
        HttpTestServer::Answer answer = HttpTestServer::page("[{\"name\":", "application/json");
        answer.neverClose = true;
        server.setAnswer(answer);
        auto adapter = adapterFor(server.origin());
        adapter->setRequestTimeout(10 * 60 * 1000);
        // Must be installed before searchOnce, which returns only when the search is over.
        server.setOnAnswered([&adapter] { adapter->CancelSearch(); });
        QElapsedTimer clock;
        clock.start();
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("lamp"));
        // Far below the allowance: Stop woke the wait, the allowance did not.
        QVERIFY(clock.elapsed() < 5 * 60 * 1000);
        QCOMPARE(record.doneCount, 1);
        QCOMPARE(record.errors, QStringList());
        QVERIFY(adapter->isDone());
    }

    // The page is complete and good, so an offer would appear if the cancel came to nothing. The
    // match is on the exact status text; if that text changes, the cancel is never sent and the
    // check for no offers fails.
    void stopsWhileThePageIsRead()
    {
        HttpTestServer server;
        server.setAnswer(HttpTestServer::page(onePage(), "application/json"));
        auto adapter = adapterFor(server.origin());
        // The page has arrived and its reading begins off this thread when this status comes.
        connect(adapter.get(), &SearchAdapter::StatusUpdate, this, [&adapter](const QString &status) {
            if (status == QLatin1String("Receiving items..."))
                adapter->CancelSearch();
        });
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("lamp"));
        QCOMPARE(record.doneCount, 1);
        QVERIFY(record.offers.isEmpty());
        QCOMPARE(record.errors, QStringList());
    }

    // The address names a file on disk. It has to be refused for its scheme, which the error
    // repeats, before anything is fetched.
    void readsNoLocalFiles()
    {
        auto adapter = adapterFor(QStringLiteral("file://"), QStringLiteral(TEST_DATA_DIR "/data/woocommerce-products.json?q={query}"));
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("tea"));
        QCOMPARE(record.doneCount, 1);
        QVERIFY(record.offers.isEmpty());
        QCOMPARE(record.errors, QStringList{QStringLiteral("not an http or https address: file")});
        QVERIFY(!adapter->httpOutcome().reached);
    }

    void asksOnlyForItsCategories_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("asked");
        QTest::newRow("a category it serves, in other case") << QStringLiteral("home & garden") << true;
        QTest::newRow("a category it does not serve") << QStringLiteral("Books") << false;
    }
    // A category outside the definition's list ends the search with done as usual, but no request
    // leaves the adapter and no bytes are counted. The names are compared without regard to case:
    // "home & garden" matches "Home & Garden".
    void asksOnlyForItsCategories()
    {
        QFETCH(QString, category);
        QFETCH(bool, asked);
        HttpTestServer server;
        server.setAnswer(HttpTestServer::page(onePage(), "application/json"));
        auto adapter = adapterFor(server.origin());
        SourceDefinition definition = adapter->definition();
        definition.categories = {QStringLiteral("Home & Garden"), QStringLiteral("Toys")};
        SourceAdapter serving(definition);
        serving.setRestingFile(m_dir.filePath(QStringLiteral("resting.json")));
        const SearchRecord record = searchOnce(serving, QStringLiteral("lamp"), category);
        QCOMPARE(record.doneCount, 1);
        QCOMPARE(serving.requestMade(), asked);
        // The report's byte count is the page the source fetched.
        QCOMPARE(serving.bytesReceived(), asked ? qint64(onePage().size()) : qint64(0));
        QCOMPARE(record.offers.size(), asked ? 1 : 0);
        QCOMPARE(server.requests().size(), asked ? 1 : 0);
    }

    // A refused connection differs from an HTTP failure: a request was made, the shop was not
    // reached, and the outcome kind stays None. Only the number of errors is checked, not their
    // wording.
    void saysWhenNothingAnswers()
    {
        QTcpServer closed;
        // Port 0 lets the system choose a free port. Closing the listener afterwards leaves a port
        // on which nothing listens; its number must be read first, because a closed QTcpServer
        // reports 0.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        auto adapter = adapterFor(origin);
        const SearchRecord record = searchOnce(*adapter, QStringLiteral("lamp"));
        QCOMPARE(record.doneCount, 1);
        QCOMPARE(record.errors.size(), 1);
        QVERIFY(!adapter->httpOutcome().reached);
        QCOMPARE(adapter->httpOutcome().kind, HttpOutcome::Kind::None);
        QVERIFY(adapter->requestMade());
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSourceFaults)
#include "tst_sourcefaults.moc"
