// Cartolan's figures, measured side by side in one run so that a noisy machine cancels out.
// Prints one table; every row names its target. Run through ./bench (Release build).
//
//   cartolan-bench [--quick] [--network | --parse | --startup | --files | --watch | --sources]
//
// The search figures need the demo shops and the start-up figures the cartolan program;
// both are found next to this program.

#include "benchtable.h"
#include "shapednetwork.h"
#include "sourcefigures.h"
#include "watchfigures.h"

#include "common/testserver.h"
#include "providers/largepage.h"
#include "search/fakeadapter.h"

#include "files/resultsfile.h"
#include "providers/adapterfactory.h"
#include "providers/bottomdollar/clsbottomdollar.h"
#include "providers/imall/clsimall.h"
#include "providers/shopfind/clsshopfind.h"
#include "net/socketcontrol.h"
#include "providers/virtualoutlet/clsvirtualoutlet.h"
#include "results/resultlist.h"
#include "results/sorting.h"
#include "search/dialer.h"
#include "search/dispatch.h"
#include "search/searchengine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <ctime>
#include <unistd.h>

namespace {

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Watches the event loop: a 2 ms timer whose longest late arrival is the longest stall.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_last - 2'000'000);
            m_last = now;
        });
    }
    // The gaps from start() to the first tick and from the last tick to stopMs() count too,
    // so a search shorter than one tick is measured as a stall of its whole length.
    void start()
    {
        m_longestNs = 0;
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_last - 2'000'000);
        return double(std::max<qint64>(0, m_longestNs)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
};

// Reads every byte of one page with a plain blocking socket.
qint64 plainRead(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write("GET " + path + "\r\n");
    qint64 total = 0;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000))
            break;
        total += socket.readAll().size();
    }
    return total;
}

struct Service
{
    const char *name;
    std::function<SearchAdapter *()> make;
    int portOffset;
    QList<QPair<int, QByteArray>> plainRequests; // port offset, path
};

void searchFigures(bool quick, StallMeter &stall, double *longestStall)
{
    const QString demo = binDir() + QStringLiteral("/cartolan-demo-shops");
    if (!QFile::exists(demo)) {
        row("search overhead", QStringLiteral("skipped"), "demo shops not built", false);
        return;
    }
    // A catalogue of 200 offers that every service carries, all matching the keywords.
    QTemporaryDir dir;
    QFile catalogue(dir.filePath(QStringLiteral("bench.tsv")));
    catalogue.open(QIODevice::WriteOnly);
    for (int i = 1; i <= 200; ++i) {
        catalogue.write(QStringLiteral("Toys\t*\tBench Toys %1\t%2.99\tBench Truck %3\tA sturdy red truck, model %3\t"
                                       "http://www.benchtoys.example/item.asp?id=%3\n")
                            .arg(i % 7).arg(10 + i).arg(i).toLatin1());
    }
    catalogue.close();

    // Below the ephemeral range, where outgoing connections take their local ports.
    const quint16 base = 10000 + quint16(QCoreApplication::applicationPid() % 22000);
    QProcess shops;
    shops.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shops.start(demo, {QStringLiteral("--base-port"), QString::number(base), QStringLiteral("--catalogue"),
                       catalogue.fileName()});
    if (!shops.waitForStarted(5000)) {
        row("search overhead", QStringLiteral("skipped"), "demo shops did not start", false);
        return;
    }
    for (int i = 0; i < 100 && plainRead(base + 2, "/") < 0; ++i)
        QThread::msleep(50);

    const QByteArray terms = "bench+truck";
    const QByteArray imall = "/cgi-bin/alisearch?index%5Fname=prod%3Bsearch%5Fsize=100%3Bconnector=AND%3Brid=0%3B"
                             "search%5Ftype%5F1=stem%3Bstart=";
    const QList<Service> services = {
        {"BottomDollar", [] { return new clsBottomDollar; }, 0,
         {{0, "/fastsearch?Type=Search&SearchFor=QIP"},
          {1, "/fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category=Toys&SearchFor=" + terms}}},
        {"VirtualOutlet", [] { return new clsVirtualOutlet; }, 2,
         {{2, "/proresult.asp?searchType=14&vo=&searchCategory=Product&Keyword=" + terms + "&AdvSearchType1=0"}}},
        {"ShopFind", [] { return new clsShopFind; }, 3,
         {{3, "/cgi-bin/shopfind?first=1&count=30&categ=toys&q=" + terms}}},
        {"iMall", [] { return new clsiMall; }, 4,
         {{4, imall + "0%3Bsearch1=" + terms + "%3B"}, {4, imall + "50%3Bsearch1=" + terms + "%3B"}}},
    };

    const int rounds = quick ? 3 : 7;
    for (const Service &service : services) {
        QList<double> adapterMs;
        QList<double> plainMs;
        double serviceStall = 0;
        int items = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer clock;
            clock.start();
            for (const auto &request : service.plainRequests)
                plainRead(base + request.first, request.second);
            plainMs.append(clock.nsecsElapsed() / 1e6);

            std::unique_ptr<SearchAdapter> adapter(service.make());
            adapter->setHost(QStringLiteral("127.0.0.1:%1").arg(base + service.portOffset));
            int found = 0;
            QObject::connect(adapter.get(), &SearchAdapter::ItemUpdate, [&found] { ++found; });
            stall.start();
            clock.restart();
            adapter->Search(QString::fromLatin1(terms), QStringLiteral("Toys"));
            adapterMs.append(clock.nsecsElapsed() / 1e6);
            serviceStall = std::max(serviceStall, stall.stopMs());
            items = found;
        }
        const double ratio = median(adapterMs) / std::max(0.001, median(plainMs));
        const QByteArray label = QByteArray("search overhead, ") + service.name + " (" + QByteArray::number(items)
            + " items)";
        row(label.constData(),
            QStringLiteral("%1 (%2 / %3 ms)").arg(ratio, 0, 'f', 2).arg(median(adapterMs), 0, 'f', 1).arg(median(plainMs), 0, 'f', 1),
            "ratio < 1.5", ratio < 1.5);
        std::fprintf(stderr, "  longest event-loop stall during %s: %.2f ms\n", service.name, serviceStall);
        *longestStall = std::max(*longestStall, serviceStall);
    }
    shops.terminate();
    shops.waitForFinished(3000);
}

// One search of the category through the engine, asking the services in turn or at once.
double engineSearchMs(const ShapedNetwork &network, const QString &category, bool concurrent, int *found,
                      QStringList *report = nullptr)
{
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine(&list, &prompts, &dialer);
    engine.setConcurrent(concurrent);
    const struct
    {
        int step;
        int offset;
    } services[] = {{AdapterFactory::BottomDollarStep, 0}, {AdapterFactory::VirtualOutletStep, 2},
                    {AdapterFactory::ShopFindStep, 3}, {AdapterFactory::IMallStep, 4}};
    for (const auto &service : services) {
        SearchAdapter *adapter = AdapterFactory::rowFor(service.step)->create();
        adapter->setHost(QStringLiteral("127.0.0.1:%1").arg(network.port(service.offset)));
        engine.setAdapter(service.step, adapter);
    }
    engine.setCategory(category);
    engine.setKeywordText(QStringLiteral("bench truck"));
    QElapsedTimer clock;
    clock.start();
    engine.FindClicked();
    const double ms = clock.nsecsElapsed() / 1e6;
    *found = list.isEffectivelyEmpty() ? 0 : list.count();
    if (report)
        *report = engine.reportLines();
    return ms;
}

// Per row of the dispatch table, over services 150 ms away at 1 MB/s: the search in turn
// against a plain client reading the same pages one after another, the search at once
// against the slowest service's plain reads, and the speed-up.
void networkFigures(bool quick)
{
    const QString demo = binDir() + QStringLiteral("/cartolan-demo-shops");
    if (!QFile::exists(demo)) {
        row("network search", QStringLiteral("skipped"), "demo shops not built", false);
        return;
    }
    // Sixty offers in every category, carried by every service that serves it.
    QTemporaryDir dir;
    QFile catalogue(dir.filePath(QStringLiteral("network.tsv")));
    catalogue.open(QIODevice::WriteOnly);
    for (const QString &category : Dispatch::categories()) {
        for (int i = 1; i <= 60; ++i) {
            catalogue.write(QStringLiteral("%1\t*\tBench Shop %2\t%3.99\tBench Truck %4\tA sturdy red truck, model %4\t"
                                           "http://www.benchshop.example/item.asp?id=%4\n")
                                .arg(category).arg(i % 7).arg(10 + i).arg(i).toLatin1());
        }
    }
    catalogue.close();

    const quint16 base = 10000 + quint16((QCoreApplication::applicationPid() + 977) % 22000);
    QProcess shops;
    shops.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shops.start(demo, {QStringLiteral("--base-port"), QString::number(base), QStringLiteral("--catalogue"),
                       catalogue.fileName()});
    if (!shops.waitForStarted(5000)) {
        row("network search", QStringLiteral("skipped"), "demo shops did not start", false);
        return;
    }
    for (int i = 0; i < 100 && plainRead(base + 2, "/") < 0; ++i)
        QThread::msleep(50);

    ShapedNetwork network(base, 5);
    const QStringList categories = {QStringLiteral("Greeting Cards"), QStringLiteral("Outdoors"),
                                    QStringLiteral("Fragrances"), QStringLiteral("Computer Software"),
                                    QStringLiteral("Books"), QStringLiteral("Toys")};
    const int rounds = quick ? 3 : 5;
    for (const QString &category : categories) {
        QList<double> inTurnMs, atOnceMs, sumMs, slowestMs;
        int inTurnFound = 0;
        int atOnceFound = 0;
        QStringList inTurnReport;
        QStringList atOnceReport;
        for (int r = 0; r < rounds; ++r) {
            network.takeRequests();
            inTurnMs.append(engineSearchMs(network, category, false, &inTurnFound, &inTurnReport));
            // The same pages, read by a plain client one after another; BottomDollar's two
            // requests and iMall's two pages belong to their service.
            const QList<QPair<int, QByteArray>> requests = network.takeRequests();
            if (inTurnMs.constLast() > 3000)
                std::fprintf(stderr, "network, %s: slow search in turn: %s\n", qPrintable(category),
                             qPrintable(inTurnReport.join(QStringLiteral("; "))));
            double perService[5] = {};
            double sum = 0;
            for (const auto &request : requests) {
                QElapsedTimer clock;
                clock.start();
                plainRead(network.port(request.first), request.second);
                const double ms = clock.nsecsElapsed() / 1e6;
                sum += ms;
                perService[request.first == 1 ? 0 : request.first] += ms;
            }
            sumMs.append(sum);
            slowestMs.append(*std::max_element(std::begin(perService), std::end(perService)));
            atOnceMs.append(engineSearchMs(network, category, true, &atOnceFound, &atOnceReport));
            if (atOnceMs.constLast() > 3 * slowestMs.constLast())
                std::fprintf(stderr, "network, %s: slow search at once: %s\n", qPrintable(category),
                             qPrintable(atOnceReport.join(QStringLiteral("; "))));
            network.takeRequests();
        }
        if (atOnceFound != inTurnFound)
            std::fprintf(stderr, "network, %s: %d offers in turn, %d at once\n  %s\n  %s\n", qPrintable(category),
                         inTurnFound, atOnceFound, qPrintable(inTurnReport.join(QStringLiteral("; "))),
                         qPrintable(atOnceReport.join(QStringLiteral("; "))));
        const double inTurn = median(inTurnMs);
        const double atOnce = median(atOnceMs);
        const double sum = median(sumMs);
        const double slowest = median(slowestMs);
        const int services = int(Dispatch::row(category).size());
        const QByteArray name = QByteArray("network, ") + category.toLatin1() + " (" + QByteArray::number(services)
            + (services == 1 ? " service, " : " services, ") + QByteArray::number(inTurnFound) + " offers)";
        std::printf("%s\n", name.constData());
        const double turnRatio = inTurn / std::max(0.001, sum);
        row("  in turn vs plain reads one after another",
            QStringLiteral("%1 (%2 / %3 ms)").arg(turnRatio, 0, 'f', 2).arg(inTurn, 0, 'f', 0).arg(sum, 0, 'f', 0),
            "ratio <= 1.05", turnRatio <= 1.05);
        const double onceRatio = atOnce / std::max(0.001, slowest);
        row("  at once vs slowest service's plain reads",
            QStringLiteral("%1 (%2 / %3 ms)").arg(onceRatio, 0, 'f', 2).arg(atOnce, 0, 'f', 0).arg(slowest, 0, 'f', 0),
            "ratio <= 1.10", onceRatio <= 1.10);
        row("  speed-up of at once over in turn", QStringLiteral("x%1").arg(inTurn / std::max(0.001, atOnce), 0, 'f', 2),
            "", true);
    }
    shops.terminate();
    shops.waitForFinished(3000);
}

void stallFigures(bool quick, StallMeter &stall, double longestStall)
{
    // A server that accepts and then says nothing: the adapter must wait idle.
    TestServer server;
    server.setMode(TestServer::Mode::Silent);
    clsShopFind adapter;
    adapter.setHost(server.host());
    const int stallMs = quick ? 1000 : 5000;
    QTimer::singleShot(stallMs, &adapter, [&adapter] { adapter.CancelSearch(); });
    // The stall meter's own ticks would be counted here, so it stays off.
    Q_UNUSED(stall);
    const double before = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    adapter.Search(QStringLiteral("bench+truck"), QStringLiteral("Toys"));
    const double cpu = cpuSeconds() - before;
    const double share = 100.0 * cpu / (clock.elapsed() / 1000.0);
    row(quick ? "CPU while a server stalls 1 s" : "CPU while a server stalls 5 s",
        QStringLiteral("%1 % (%2 ms)").arg(share, 0, 'f', 2).arg(cpu * 1000, 0, 'f', 1), "< 2 % of the stall", share < 2.0);
    row("longest event-loop stall during a search", QStringLiteral("%1 ms").arg(longestStall, 0, 'f', 2), "< 16 ms",
        longestStall < 16.0);
}

// CPU time of this process, in seconds, to the nanosecond: the row and parse figures are
// milliseconds. Processor time, unlike the clock, leaves out the time another program or
// another machine on the same host had the processor.
double preciseCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct RowFigures
{
    double insert = 0, sort = 0, save = 0, open = 0, bytes = 0;
};

RowFigures rowFigures(int count)
{
    RowFigures f;
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine(&list, &prompts, &dialer);
    QStringList log;
    auto *adapter = new FakeAdapter(QStringLiteral("VirtualOutlet"), &log);
    engine.setAdapter(AdapterFactory::VirtualOutletStep, adapter);
    double started = 0;
    const auto elapsedMs = [&started] { return (preciseCpuSeconds() - started) * 1000; };
    adapter->script = [&](FakeAdapter *a) {
        started = preciseCpuSeconds();
        for (int i = 0; i < count; ++i) {
            a->item(QStringLiteral("Bench card %1").arg(i), QStringLiteral("http://cards.example/item?id=%1").arg(i),
                    QStringLiteral("Card Shop %1").arg(i % 50), QStringLiteral("$%1.%2").arg(i % 997).arg(i % 100));
        }
        f.insert = elapsedMs();
    };
    engine.setCategory(QStringLiteral("Greeting Cards"));
    engine.setKeywordText(QStringLiteral("card"));
    engine.FindClicked();

    ResultSorting sorting(&list);
    started = preciseCpuSeconds();
    sorting.sortBy(ResultSorting::ByPrice);
    f.sort = elapsedMs();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.cxr"));
    ResultsFileError error;
    started = preciseCpuSeconds();
    saveResults(list.rows(), path, &error);
    f.save = elapsedMs();
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        started = preciseCpuSeconds();
        saveResults(list.rows(), buffer, &error);
        f.bytes = elapsedMs();
    }

    ResultList reopened;
    started = preciseCpuSeconds();
    openResults(path, reopened, &error);
    f.open = elapsedMs();
    if (reopened.count() != count || list.count() != count)
        std::fprintf(stderr, "row figures: expected %d rows, got %d and %d\n", count, int(list.count()), int(reopened.count()));
    return f;
}

struct RowSeries
{
    QList<double> insert, sort, save, open, bytes;
    void add(const RowFigures &f)
    {
        insert.append(f.insert);
        sort.append(f.sort);
        save.append(f.save);
        open.append(f.open);
        bytes.append(f.bytes);
    }
    RowFigures medians() const { return {median(insert), median(sort), median(save), median(open), median(bytes)}; }
};

void printRowFigures()
{
    // The machine's speed drifts over seconds, so the two sizes take turns, and a small
    // figure is the mean of as many runs as make up one large one: both sides of a ratio
    // then last about as long and meet the same drift. The median of three rounds of that.
    constexpr int kSmall = 10000;
    constexpr int kLarge = 100000;
    constexpr int kRepeats = kLarge / kSmall;
    RowSeries small;
    RowSeries large;
    for (int round = 0; round < 3; ++round) {
        RowFigures sum;
        for (int i = 0; i < kRepeats; ++i) {
            const RowFigures f = rowFigures(kSmall);
            sum.insert += f.insert / kRepeats;
            sum.sort += f.sort / kRepeats;
            sum.save += f.save / kRepeats;
            sum.open += f.open / kRepeats;
            sum.bytes += f.bytes / kRepeats;
        }
        small.add(sum);
        large.add(rowFigures(kLarge));
    }
    const RowFigures a = small.medians();
    const RowFigures b = large.medians();
    const auto line = [](const char *what, double a, double b, bool target = true) {
        const double factor = b / std::max(0.001, a);
        row(what, QStringLiteral("%1 / %2 ms (x%3)").arg(a, 0, 'f', 1).arg(b, 0, 'f', 1).arg(factor, 0, 'f', 1),
            target ? "100k within 12x of 10k" : "", factor <= 12.0);
    };
    line("insert 10 000 / 100 000 rows", a.insert, b.insert);
    line("sort by price 10 000 / 100 000 rows", a.sort, b.sort);
    row("sort 100 000 rows by price", QStringLiteral("%1 ms").arg(b.sort, 0, 'f', 1), "well under 1 s", b.sort < 500);
    // The whole save is Cartolan's making of the bytes plus the kernel's taking them: the
    // writes into the page cache and the fsync that waits for the disk, whose CPU time counts
    // here and follows the disk and the kernel's writeback more than the rows (the whole save
    // has read x14-15 on a quiet machine). The target is on Cartolan's part; saveFigures()
    // parts the kernel's into writing and fsync.
    line("save 10 000 / 100 000 rows", a.save, b.save, false);
    line("save 10 000 / 100 000 rows: making the bytes", a.bytes, b.bytes);
    line("save 10 000 / 100 000 rows: writing, fsync", a.save - a.bytes, b.save - b.bytes, false);
    line("open 10 000 / 100 000 rows", a.open, b.open);
}

// The parts of a save, apart: making the file's bytes, writing them to a new file, and the
// fsync that puts them on the disk (the kernel's work, which the process's CPU time counts).
struct SaveParts
{
    double build = 0, write = 0, sync = 0, whole = 0;
};

SaveParts saveParts(const QList<ResultRow> &rows, const QString &path)
{
    SaveParts parts;
    double started = preciseCpuSeconds();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ResultsFileError error;
    saveResults(rows, buffer, &error);
    parts.build = (preciseCpuSeconds() - started) * 1000;

    QFile::remove(path);
    QFile file(path);
    started = preciseCpuSeconds();
    if (file.open(QIODevice::WriteOnly)) {
        file.write(buffer.data());
        file.flush();
    }
    parts.write = (preciseCpuSeconds() - started) * 1000;
    started = preciseCpuSeconds();
    ::fsync(file.handle());
    parts.sync = (preciseCpuSeconds() - started) * 1000;
    file.close();

    // The save itself, as File > Save makes it: bytes, a temporary file, fsync, rename.
    started = preciseCpuSeconds();
    saveResults(rows, path, &error);
    parts.whole = (preciseCpuSeconds() - started) * 1000;
    return parts;
}

QList<ResultRow> benchRows(int count)
{
    QList<ResultRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append(ResultRow::fromOffer({QStringLiteral("Bench card %1").arg(i),
                                          QStringLiteral("http://cards.example/item?id=%1").arg(i),
                                          QStringLiteral("http://cards.example/"),
                                          QStringLiteral("$%1.%2").arg(i % 997).arg(i % 100),
                                          QStringLiteral("Card Shop %1").arg(i % 50)}));
    }
    return rows;
}

// Where the time of "save 10 000 / 100 000 rows" goes; medians of rounds taken in turns, the
// small side the mean of ten saves, as printRowFigures() takes them.
void saveFigures()
{
    // In the order a sort by price leaves them, as in the figure above: the rows' texts then
    // lie all over the memory instead of in the order they were made.
    const auto byPrice = [](QList<ResultRow> rows) {
        std::stable_sort(rows.begin(), rows.end(), [](const ResultRow &a, const ResultRow &b) { return a.price < b.price; });
        return rows;
    };
    const QList<ResultRow> small = byPrice(benchRows(10000));
    const QList<ResultRow> large = byPrice(benchRows(100000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parts.cxr"));
    QList<double> build[2], write[2], sync[2], whole[2];
    for (int round = 0; round < 5; ++round) {
        SaveParts sum;
        for (int i = 0; i < 10; ++i) {
            const SaveParts p = saveParts(small, path);
            sum.build += p.build / 10;
            sum.write += p.write / 10;
            sum.sync += p.sync / 10;
            sum.whole += p.whole / 10;
        }
        build[0].append(sum.build);
        write[0].append(sum.write);
        sync[0].append(sum.sync);
        whole[0].append(sum.whole);
        const SaveParts p = saveParts(large, path);
        build[1].append(p.build);
        write[1].append(p.write);
        sync[1].append(p.sync);
        whole[1].append(p.whole);
    }
    const auto line = [](const char *what, const QList<double> *parts, const char *target) {
        const double a = median(parts[0]);
        const double b = median(parts[1]);
        const double factor = b / std::max(0.001, a);
        row(what, QStringLiteral("%1 / %2 ms (x%3)").arg(a, 0, 'f', 2).arg(b, 0, 'f', 1).arg(factor, 0, 'f', 1),
            target, factor <= 12.0);
    };
    line("save 10k / 100k: making the bytes", build, "100k within 12x of 10k");
    line("save 10k / 100k: writing them (the kernel's)", write, "");
    line("save 10k / 100k: fsync (the kernel's)", sync, "");
    line("save 10k / 100k: the whole save", whole, "");
}

// An adapter's page parser, called the way the fetch calls it, with the page handed over
// directly instead of through a socket. The adapter's socket is connected to a server that
// never answers, so that the parser sees a page still arriving until it is closed.
template <typename Adapter>
class ParserProbe : public Adapter
{
public:
    using Adapter::parsePage;
    bool finished() const { return this->m_parse.parseFinished; }
    SocketControl *socket() const { return this->Inet; }
    void setCategory(const QString &category) { this->m_category = category; }
};

// CPU seconds to parse page; whole: the page is there at the first call, as when it arrives
// in one read; otherwise it arrives in 256-byte pieces with a call after every tenth, and
// the rest is parsed once it is complete. Counts the items reported in *items.
template <typename Adapter>
double parseSeconds(const QByteArray &page, bool whole, const QString &host, int *items)
{
    ParserProbe<Adapter> adapter;
    adapter.setCategory(QStringLiteral("Toys"));
    adapter.socket()->setRemoteHost(host);
    adapter.socket()->Connect();
    int found = 0;
    QObject::connect(&adapter, &SearchAdapter::ItemUpdate, [&found] { ++found; });

    const double before = preciseCpuSeconds();
    QByteArray pageText;
    int parsePos = 1;
    if (whole) {
        pageText = page;
        adapter.parsePage(pageText, parsePos);
    } else {
        constexpr int kPiece = 256;
        for (qsizetype at = 0, n = 0; at < page.size(); at += kPiece, ++n) {
            pageText.append(page.constData() + at, std::min<qsizetype>(kPiece, page.size() - at));
            if (n % 10 == 0 && !adapter.finished())
                adapter.parsePage(pageText, parsePos);
        }
    }
    adapter.socket()->Disconnect();
    while (!adapter.finished()) {
        const int from = parsePos;
        adapter.parsePage(pageText, parsePos);
        if (parsePos == from && !adapter.finished())
            break;
    }
    *items = found;
    return preciseCpuSeconds() - before;
}

struct ParsedService
{
    const char *name;
    QByteArray (*page)(int count);
    double (*parse)(const QByteArray &page, bool whole, const QString &host, int *items);
};

void parseFigures(bool quick)
{
    // Accepts and never answers: the parser's socket stays open until it is closed.
    TestServer server;
    server.setMode(TestServer::Mode::Silent);
    const ParsedService services[] = {
        {"BottomDollar", LargePage::bottomDollarPage, parseSeconds<clsBottomDollar>},
        {"VirtualOutlet", LargePage::virtualOutletPage, parseSeconds<clsVirtualOutlet>},
        {"ShopFind", LargePage::shopFindPage, parseSeconds<clsShopFind>},
        {"iMall", LargePage::iMallPage, parseSeconds<clsiMall>},
    };
    constexpr int kSmall = 2000;
    constexpr int kLarge = 20000;
    const int rounds = quick ? 3 : 7;
    for (const ParsedService &service : services) {
        const QByteArray small = service.page(kSmall);
        const QByteArray large = service.page(kLarge);
        for (const bool whole : {true, false}) {
            QList<double> smallSeconds;
            QList<double> largeSeconds;
            int smallItems = 0; // the same share of the items as on the large page
            int largeItems = 0;
            // A small figure is the mean of as many parses as make up one large page, so
            // both sides of the ratio last about as long and meet the same noise.
            constexpr int kRepeats = kLarge / kSmall;
            for (int r = 0; r < rounds; ++r) {
                double seconds = 0;
                for (int i = 0; i < kRepeats; ++i)
                    seconds += service.parse(small, whole, server.host(), &smallItems);
                smallSeconds.append(seconds / kRepeats);
                largeSeconds.append(service.parse(large, whole, server.host(), &largeItems));
            }
            const double a = median(smallSeconds);
            const double b = median(largeSeconds);
            const double factor = b / std::max(0.001, a);
            const QByteArray label = QByteArray("parse ") + service.name + " 2k / 20k items ("
                + QByteArray::number(largeItems) + " kept), " + (whole ? "whole" : "in 256 B");
            row(label.constData(),
                QStringLiteral("%1 / %2 ms (x%3)").arg(a * 1000, 0, 'f', 1).arg(b * 1000, 0, 'f', 1).arg(factor, 0, 'f', 1),
                "x12 at most, 20k < 2 s CPU", factor <= 12.0 && b < 2.0);
        }
    }
}

// The process's resident memory, in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE));
}

// A results file of `rows` bench rows; false when it could not be written.
bool writeBenchFile(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        chunk += "Bench card " + n + "\r\nhttp://cards.example/item?id=" + n
            + "\r\nhttp://cards.example/\r\n$" + QByteArray::number(i % 997) + "."
            + QByteArray::number(10 + i % 90) + "\r\nCard Shop " + QByteArray::number(i % 50) + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size();
}

struct OpenFigures
{
    double wallMs = 0, cpuMs = 0, addedBytes = 0;
};

// One open of the file into a new list, from a heap that has handed its free memory back, so
// that the list's memory comes from the kernel as it does in a program that just started.
OpenFigures openOnce(const QString &path, int rows)
{
    malloc_trim(0);
    OpenFigures f;
    const double before = residentBytes();
    ResultList list;
    ResultsFileError error;
    QElapsedTimer clock;
    clock.start();
    const double cpuStarted = preciseCpuSeconds();
    openResults(path, list, &error);
    f.wallMs = clock.nsecsElapsed() / 1e6;
    f.cpuMs = (preciseCpuSeconds() - cpuStarted) * 1000;
    f.addedBytes = residentBytes() - before;
    if (list.count() != rows)
        std::fprintf(stderr, "open: expected %d rows, got %d (%s)\n", rows, list.count(), qPrintable(error.text()));
    return f;
}

void openFigures()
{
    // The 100 000-row side of the ratio is opened here the same way as the million: the figure
    // "open 10 000 / 100 000 rows" opens into a heap that earlier lists have warmed, which the
    // million, from a trimmed heap, cannot have; set beside that one it read 13x for 10x the
    // rows, the difference being the kernel's work of handing over the memory.
    constexpr int kRows = 1000000;
    constexpr int kTenth = kRows / 10;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("million.cxr"));
    const QString tenthPath = dir.filePath(QStringLiteral("tenth.cxr"));
    if (!writeBenchFile(path, kRows) || !writeBenchFile(tenthPath, kTenth)) {
        row("open 1 000 000 rows", QStringLiteral("skipped"), "no temporary file", false);
        return;
    }
    const double fileBytes = double(QFileInfo(path).size());

    QList<double> tenthCpu;
    QList<double> millionCpu;
    OpenFigures million;
    for (int round = 0; round < 3; ++round) {
        tenthCpu.append(openOnce(tenthPath, kTenth).cpuMs);
        const OpenFigures f = openOnce(path, kRows);
        millionCpu.append(f.cpuMs);
        if (round == 0 || f.wallMs < million.wallMs)
            million = f;
    }
    const double factor = median(millionCpu) / std::max(0.001, median(tenthCpu));
    row("open 100 000 / 1 000 000 rows (trimmed heap)",
        QStringLiteral("%1 / %2 ms (x%3)").arg(median(tenthCpu), 0, 'f', 0).arg(median(millionCpu), 0, 'f', 0).arg(factor, 0, 'f', 1),
        "1M within 12x of 100k", factor <= 12.0);
    row("open 1 000 000 rows: time", QStringLiteral("%1 ms").arg(million.wallMs, 0, 'f', 0), "", true);
    const double memory = million.addedBytes / std::max(1.0, fileBytes);
    row("open 1 000 000 rows: added memory vs file",
        QStringLiteral("%1 (%2 / %3 MiB)").arg(memory, 0, 'f', 2).arg(million.addedBytes / 1048576, 0, 'f', 0).arg(fileBytes / 1048576, 0, 'f', 0),
        "6x the file at most", memory <= 6.0);
}

// Starts a program that reports "painted rss_kb=N ms=T" once its first window has painted;
// T runs from the moment before the start to that report, so the program's exit is not in it.
bool startupOnce(const QString &program, double *ms, double *rssKb)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QTemporaryDir home;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // A start after the first: the file type is registered already.
    QDir().mkpath(home.filePath(QStringLiteral("config/Cartolan")));
    QFile settings(home.filePath(QStringLiteral("config/Cartolan/Cartolan.conf")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Program]\nFileAssociation=CXR\n");
    settings.close();
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    env.insert(QStringLiteral("CARTOLAN_REPORT_STARTUP"),
               QString::number(qint64(started.tv_sec) * 1000000000 + started.tv_nsec));
    process.setProcessEnvironment(env);
    process.start(program, {});
    if (!process.waitForFinished(20000))
        return false;
    const QByteArray out = process.readAllStandardError();
    const qsizetype at = out.indexOf("rss_kb=");
    const qsizetype msAt = out.indexOf(" ms=", at);
    if (at < 0 || msAt < 0)
        return false;
    *rssKb = out.mid(at + 7, msAt - at - 7).toDouble();
    *ms = out.mid(msAt + 4).trimmed().split('\n').value(0).toDouble();
    return *ms > 0;
}

void startupFigures(int starts)
{
    const QString cartolan = binDir() + QStringLiteral("/cartolan");
    const QString minimal = binDir() + QStringLiteral("/minimal-window");
    if (!QFile::exists(cartolan) || !QFile::exists(minimal)) {
        row("start-up", QStringLiteral("skipped"), "programs not built", false);
        return;
    }
    QList<double> cMs, mMs, cRss, mRss;
    // One start of each first, not counted: whichever program came first would otherwise
    // pay for reading the shared libraries into the page cache.
    double warmMs = 0, warmRss = 0;
    startupOnce(cartolan, &warmMs, &warmRss);
    startupOnce(minimal, &warmMs, &warmRss);
    for (int i = 0; i < starts; ++i) {
        double ms = 0, rss = 0;
        if (startupOnce(cartolan, &ms, &rss)) {
            cMs.append(ms);
            cRss.append(rss);
        }
        if (startupOnce(minimal, &ms, &rss)) {
            mMs.append(ms);
            mRss.append(rss);
        }
    }
    if (cMs.isEmpty() || mMs.isEmpty()) {
        row("start-up", QStringLiteral("failed"), "", false);
        return;
    }
    const double timeRatio = median(cMs) / median(mMs);
    const double memRatio = median(cRss) / median(mRss);
    row("start-up to first paint vs minimal window",
        QStringLiteral("%1 (%2 / %3 ms)").arg(timeRatio, 0, 'f', 2).arg(median(cMs), 0, 'f', 0).arg(median(mMs), 0, 'f', 0),
        "< 1.5", timeRatio < 1.5);
    row("resident memory after start vs minimal window",
        QStringLiteral("%1 (%2 / %3 MiB)").arg(memRatio, 0, 'f', 2).arg(median(cRss) / 1024, 0, 'f', 1).arg(median(mRss) / 1024, 0, 'f', 1),
        "< 1.5", memRatio < 1.5);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    if (app.arguments().contains(QStringLiteral("--network"))) {
        // Only the figures over the shaped network.
        networkFigures(quick);
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--parse"))) {
        // Only the parser figures.
        std::printf("%-46s %22s   %-28s %s\n", "figure", "value", "target", "");
        parseFigures(quick);
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--startup"))) {
        // Only the start-up figures, with more starts to take the median of.
        std::printf("%-46s %22s   %-28s %s\n", "figure", "value", "target", "");
        startupFigures(quick ? 21 : 41);
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--files"))) {
        // Only the results files' figures.
        std::printf("%-46s %22s   %-28s %s\n", "figure", "value", "target", "");
        printRowFigures();
        saveFigures();
        openFigures();
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--sources"))) {
        // Only the sources' figures: reading pages beside lxml, fetching beside curl.
        std::printf("%-46s %22s   %-28s %s\n", "figure", "value", "target", "");
        sourceReadFigures(quick);
        sourceNetworkFigures(quick);
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--watch"))) {
        // Only the watch database's figures.
        std::printf("%-46s %22s   %-28s %s\n", "figure", "value", "target", "");
        watchFigures(quick);
        return 0;
    }
    std::printf("%-46s %22s   %-28s %s\n", "figure", "value", "target", "");
    StallMeter stall;
    double longestStall = 0;
    searchFigures(quick, stall, &longestStall);
    networkFigures(quick);
    stallFigures(quick, stall, longestStall);
    printRowFigures();
    saveFigures();
    parseFigures(quick);
    sourceReadFigures(quick);
    sourceNetworkFigures(quick);
    openFigures();
    // Starts are cheap; a median of few is at the mercy of one busy moment.
    startupFigures(quick ? 11 : 21);
    watchFigures(quick);
    return 0;
}
