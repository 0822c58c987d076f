#include "search/fakeadapter.h"

#include "app/frmmain.h"
#include "app/mainlayout.h"
#include "results/resultlist.h"
#include "search/dialer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

// The main window in our font, run once per scale (1x, 1.5x and 2x through QT_SCALE_FACTOR, see
// tests/CMakeLists.txt): nothing is cut, nothing leaves the window, nothing overlaps.
class TestWindowLayout : public QObject
{
    Q_OBJECT

private:
    enum Size { DesignSize, MinimumSize, WideSize, MaximizedSize };

    // A shown window at one of the sizes, with a row of the longest usual texts.
    std::unique_ptr<frmMain> shownWindow(Size size)
    {
        auto w = std::make_unique<frmMain>(&m_prompts, &m_dialer);
        w->results()->append(TestRow::make());
        if (size == MaximizedSize)
            w->showMaximized();
        else
            w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        if (size == MinimumSize)
            w->resize(1, 1);
        else if (size == WideSize)
            w->resize(w->width() + 317, w->height() + 211);
        QCoreApplication::processEvents();
        return w;
    }

    struct TestRow
    {
        static ResultRow make()
        {
            ResultRow row;
            row.text = QStringLiteral("Stashbox 250 MB External Disk Drive");
            row.key = QStringLiteral("http://shop.example/1");
            row.price = QStringLiteral("1,299.99");
            row.vendor = QStringLiteral("Ridgeline Outfitters");
            return row;
        }
    };

    static void addSizes()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("design size") << int(DesignSize);
        QTest::newRow("minimum size") << int(MinimumSize);
        QTest::newRow("wider and taller") << int(WideSize);
        QTest::newRow("maximised") << int(MaximizedSize);
    }

    // The controls the user sees, by name.
    static QList<QWidget *> controls(frmMain &w)
    {
        const MainLayout::Controls &c = w.controlsForTesting();
        return {c.lblSearch, c.cmbCategories, c.lblFor, c.cmbSearchTerms, c.chkConnectUsing,
                c.cmbConnections, c.chkDisconnect, c.cmdFind, c.cmdStop, c.cmdNewSearch,
                c.imgBanner, c.Ani, c.lvResults, c.TabStrip1};
    }

    static QString rectText(const QRect &r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    static QRect inWindow(QWidget *widget)
    {
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    }

    // Where the style draws a button's or check box's text.
    static QRect textArea(QAbstractButton *button)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (auto *push = qobject_cast<QPushButton *>(button)) {
            option.features = push->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
            return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        }
        return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    }

    RecordingPrompts m_prompts;
    NullDialer m_dialer;

private slots:
    void textsFit_data() { addSizes(); }

    // Every button's, check box's and label's text fits the space the style draws it in.
    void textsFit()
    {
        QFETCH(int, size);
        const auto w = shownWindow(Size(size));
        QVERIFY(w);
        const MainLayout::Controls &c = w->controlsForTesting();
        for (QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
            const QRect area = textArea(button);
            QVERIFY2(text.width() <= area.width() && text.height() <= area.height(),
                     qPrintable(QStringLiteral("%1: text %2x%3 in %4x%5")
                                    .arg(button->objectName(), QString::number(text.width()),
                                         QString::number(text.height()), QString::number(area.width()),
                                         QString::number(area.height()))));
        }
        for (QLabel *label : w->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QSize text = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
            const QRect area = label->contentsRect();
            QVERIFY2(text.width() <= area.width() && text.height() <= area.height(),
                     qPrintable(label->objectName() + QStringLiteral(": ") + label->text()));
        }
        // The tab's caption stays above the frame that holds the inputs.
        const QTabBar *tabs = c.TabStrip1->tabBar();
        const QRect tab = tabs->tabRect(0);
        QVERIFY(tabs->fontMetrics().horizontalAdvance(tabs->tabText(0)) < tab.width());
        QVERIFY(inWindow(c.TabStrip1).top() + tab.bottom() <= inWindow(c.Frame1).top());
    }

    void controlsInsideAndApart_data() { addSizes(); }

    // Every control lies inside the window (above the status bar), and no two overlap.
    void controlsInsideAndApart()
    {
        QFETCH(int, size);
        const auto w = shownWindow(Size(size));
        QVERIFY(w);
        const MainLayout::Controls &c = w->controlsForTesting();
        // Maximised on a screen large enough (a desktop's, not the offscreen platform's own).
        QVERIFY(w->width() >= w->minimumWidth() && w->height() >= w->minimumHeight());
        const QRect client(QPoint(0, 0), QSize(w->width(), w->statusBar()->y()));
        const QList<QWidget *> shown = controls(*w);
        for (QWidget *control : shown) {
            QVERIFY2(client.contains(inWindow(control)),
                     qPrintable(control->objectName() + QStringLiteral(" at ") + rectText(inWindow(control))
                                + QStringLiteral(" in ") + rectText(client)));
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                // The tab strip lies behind the inputs' frame by design.
                if (shown[j] == c.TabStrip1 && shown[i]->parentWidget() == c.Frame1)
                    continue;
                QVERIFY2(!inWindow(shown[i]).intersects(inWindow(shown[j])),
                         qPrintable(shown[i]->objectName() + QStringLiteral(" on ") + shown[j]->objectName()));
            }
        }
        QVERIFY(inWindow(c.Frame1).bottom() < inWindow(c.imgBanner).top());
    }

    // The window cannot be made smaller than the size at which the controls still fit.
    void minimumSize()
    {
        const auto w = shownWindow(MinimumSize);
        QVERIFY(w);
        QVERIFY(w->minimumSize().width() > 100);
        QCOMPARE(w->size(), w->minimumSize());
        QVERIFY(w->resultView()->height() >= w->resultView()->header()->height() * 3);
    }

    // Both labels of the first row share the baseline of their combo boxes' text.
    void labelsShareBaseline()
    {
        const auto w = shownWindow(DesignSize);
        QVERIFY(w);
        const MainLayout::Controls &c = w->controlsForTesting();
        const auto baseline = [](QLabel *label) {
            const QRect area = label->contentsRect();
            const QFontMetrics metrics = label->fontMetrics();
            return inWindow(label).top() + area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
        };
        QCOMPARE(baseline(c.lblFor), baseline(c.lblSearch));
        // Centred on their combo boxes, as the combo boxes centre their text.
        QCOMPARE(inWindow(c.lblSearch).center().y(), inWindow(c.cmbCategories).center().y());
        QCOMPARE(inWindow(c.lblFor).center().y(), inWindow(c.cmbSearchTerms).center().y());
    }

    void columnsFillTheList_data() { addSizes(); }

    // The columns fill the list's width exactly; no heading is cut, with the sort arrow shown
    // too; Price and Vendor hold their usual texts.
    void columnsFillTheList()
    {
        QFETCH(int, size);
        const auto w = shownWindow(Size(size));
        QVERIFY(w);
        QTreeView *list = w->resultView();
        QHeaderView *header = list->header();
        const int widths = header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2);
        if (Size(size) != MinimumSize || widths <= list->viewport()->width())
            QCOMPARE(widths, list->viewport()->width());

        for (int column = 0; column < ResultList::ColumnCount; ++column) {
            for (bool arrow : {false, true}) {
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = column;
                option.orientation = Qt::Horizontal;
                option.state |= QStyle::State_Horizontal;
                option.text = list->model()->headerData(column, Qt::Horizontal).toString();
                option.rect = QRect(0, 0, header->sectionSize(column), header->height());
                option.sortIndicator = arrow ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
                const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
                const int text = header->fontMetrics().horizontalAdvance(option.text);
                QVERIFY2(text <= label.width(), qPrintable(option.text));
            }
        }
        const int margin = 8;
        const QFontMetrics metrics = list->fontMetrics();
        QVERIFY(metrics.horizontalAdvance(TestRow::make().vendor) + margin <= header->sectionSize(ResultList::VendorColumn));
        QVERIFY(metrics.horizontalAdvance(TestRow::make().price) + margin <= header->sectionSize(ResultList::PriceColumn));
    }

    // The progress bar in the status bar fits it.
    void progressFitsStatusBar()
    {
        const auto w = shownWindow(DesignSize);
        QVERIFY(w);
        auto *progress = w->findChild<QProgressBar *>(QStringLiteral("prgSearch"));
        QVERIFY(progress);
        QVERIFY(progress->height() < w->statusBar()->height());
    }
};

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
