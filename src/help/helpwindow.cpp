#include "help/helpwindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifdef CARTOLAN_HAVE_QTHELP
#include <QHelpContentItem>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#endif

namespace {

const char kHelpScheme[] = "qthelp";

// How long a closing help window waits for Qt Help's reading threads (a small file takes
// milliseconds).
constexpr qint64 kReadingAllowanceMs = 10000;
// Namespace and virtual folder as declared in src/help/pages/cartolan.qhp.
const char kPageFolder[] = "qthelp://com.brimvex.cartolan/doc/";
const char kStartPage[] = "qthelp://com.brimvex.cartolan/doc/index.html";
// Links in the pages that leave the help: handed to the user's browser or mail program.
const char *const kExternalSchemes[] = {"http", "https", "mailto"};

const char kWindowTitle[] = "Cartolan Help";
const char kContentsTab[] = "Contents";
const char kIndexTab[] = "Index";
const char kLookForLabel[] = "&Look for:";
const char kBackTip[] = "Back";
const char kForwardTip[] = "Forward";
const char kMissingHelpFile[] = "Unable to find the help file.";
const char kFileLocation[] = "File should be located at: ";
const char kUnreadableHelpFile[] = "The help file could not be read: ";
const char kNoHelpViewer[] = "This copy of Cartolan was built without its help viewer.";

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QString notice(const QString &first, const QString &second = QString())
{
    QString html = QStringLiteral("<p><b>") + first.toHtmlEscaped() + QStringLiteral("</b></p>");
    if (!second.isEmpty())
        html += QStringLiteral("<p>") + second.toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

// Serves the pages and style sheets of the help file and nothing else: a page of the help
// never pulls in files from the disk or the network.
class HelpBrowser : public QTextBrowser
{
public:
    explicit HelpBrowser(QWidget *parent)
        : QTextBrowser(parent)
    {
    }

    void setEngine(QHelpEngine *engine) { m_engine = engine; }

    QVariant loadResource(int type, const QUrl &name) override
    {
        Q_UNUSED(type);
#ifdef CARTOLAN_HAVE_QTHELP
        if (m_engine && name.scheme() == text(kHelpScheme))
            return m_engine->fileData(name.adjusted(QUrl::RemoveFragment));
#else
        Q_UNUSED(name);
#endif
        return QVariant();
    }

private:
    QHelpEngine *m_engine = nullptr;
};

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : HelpWindow(helpFilePath(), parent)
{
}

HelpWindow::HelpWindow(const QString &collectionFile, QWidget *parent)
    : HelpViewer(parent, Qt::Window)
    , m_collectionFile(collectionFile)
{
    setWindowTitle(text(kWindowTitle));
    resize(820, 560);

    auto *browser = new HelpBrowser(this);
    m_browser = browser;
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links are followed here, not by the browser: it would hand relative links of a qthelp
    // page to the desktop instead of showing them.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("helpTabs"));
    m_contentsTab = new QWidget(m_tabs);
    m_contentsTab->setObjectName(QStringLiteral("contentsTab"));
    m_indexTab = new QWidget(m_tabs);
    m_indexTab->setObjectName(QStringLiteral("indexTab"));
    m_tabs->addTab(m_contentsTab, text(kContentsTab));
    m_tabs->addTab(m_indexTab, text(kIndexTab));

    m_indexFilter = new QLineEdit(m_indexTab);
    m_indexFilter->setObjectName(QStringLiteral("indexFilter"));
    m_indexFilter->setClearButtonEnabled(true);
    auto *lookFor = new QLabel(text(kLookForLabel), m_indexTab);
    lookFor->setBuddy(m_indexFilter);
    auto *indexLayout = new QVBoxLayout(m_indexTab);
    indexLayout->addWidget(lookFor);
    indexLayout->addWidget(m_indexFilter);
    new QVBoxLayout(m_contentsTab);

    auto *back = new QToolButton(this);
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setToolTip(text(kBackTip));
    back->setEnabled(false);
    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    auto *forward = new QToolButton(this);
    forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    forward->setToolTip(text(kForwardTip));
    forward->setEnabled(false);
    connect(forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, 550});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    // An engine opened on a missing collection would create an empty one in its place, which
    // would hide the missing file from the next look; so only an existing file is opened.
    if (!QFileInfo::exists(m_collectionFile)) {
        m_browser->setHtml(notice(text(kMissingHelpFile),
                                  text(kFileLocation) + QDir::toNativeSeparators(m_collectionFile)));
        return;
    }
#ifdef CARTOLAN_HAVE_QTHELP
    auto *engine = new QHelpEngine(m_collectionFile, this);
    // Reading only: the program folder may be read-only, and the file stays exactly as built.
    engine->setReadOnly(true);
    if (!engine->setupData()) {
        m_browser->setHtml(notice(text(kUnreadableHelpFile) + engine->error()));
        engine->deleteLater();
        return;
    }
    m_engine = engine;
    browser->setEngine(m_engine);
    buildEngineViews();
#else
    m_browser->setHtml(notice(text(kNoHelpViewer)));
#endif
}

HelpWindow::~HelpWindow()
{
#ifdef CARTOLAN_HAVE_QTHELP
    // Qt Help reads the contents and the index in threads of its own; an engine deleted while
    // one of them still runs corrupts the heap (seen with a window closed right after it
    // opened). Their results arrive through this thread's events, so those are let in until
    // both are done, for a bounded time.
    if (!m_engine)
        return;
    QElapsedTimer waited;
    waited.start();
    while ((m_engine->contentModel()->isCreatingContents() || m_engine->indexModel()->isCreatingIndex())
           && waited.elapsed() < kReadingAllowanceMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
#endif
}

QString HelpWindow::helpFilePath()
{
    return helpCollectionPath();
}

void HelpWindow::buildEngineViews()
{
#ifdef CARTOLAN_HAVE_QTHELP
    QHelpContentWidget *contents = m_engine->contentWidget();
    contents->setObjectName(QStringLiteral("contentsView"));
    m_contentsTab->layout()->addWidget(contents);
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::showPage);
    // A single click opens a topic, whatever the style's idea of activation is.
    connect(contents, &QHelpContentWidget::clicked, this, [this](const QModelIndex &index) {
        if (const QHelpContentItem *item = m_engine->contentModel()->contentItemAt(index))
            showPage(item->url());
    });
    // The contents are read in the background; mark the page shown once they are there.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, this,
            [this] { selectContentsEntry(m_browser->source()); });
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::selectContentsEntry);

    QHelpIndexWidget *index = m_engine->indexWidget();
    index->setObjectName(QStringLiteral("indexView"));
    m_indexTab->layout()->addWidget(index);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink &document) { showPage(document.url); });
    // A keyword used on several pages leads to the first of them.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink> &documents) {
                if (!documents.isEmpty())
                    showPage(documents.first().url);
            });
    connect(m_indexFilter, &QLineEdit::textChanged, index,
            [index](const QString &filter) { index->filterIndices(filter); });
    connect(m_indexFilter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
#endif
}

void HelpWindow::showContents()
{
    m_tabs->setCurrentWidget(m_contentsTab);
    if (m_engine && m_browser->source().isEmpty())
        showPage(QUrl(text(kStartPage)));
    bringUp();
}

void HelpWindow::showIndex()
{
    m_tabs->setCurrentWidget(m_indexTab);
    if (m_engine && m_browser->source().isEmpty())
        showPage(QUrl(text(kStartPage)));
    bringUp();
    m_indexFilter->setFocus();
    m_indexFilter->selectAll();
}

void HelpWindow::showTopic(const QString &page)
{
    m_tabs->setCurrentWidget(m_contentsTab);
    // Resolved against the folder, so that a page name cannot lead out of the help.
    showPage(QUrl(text(kPageFolder)).resolved(QUrl(page)));
    bringUp();
}

void HelpWindow::showPage(const QUrl &url)
{
    if (m_engine && url.scheme() == text(kHelpScheme))
        m_browser->setSource(url);
}

void HelpWindow::followLink(const QUrl &link)
{
    const QUrl target = m_browser->source().resolved(link);
    if (target.scheme() == text(kHelpScheme)) {
        showPage(target);
        return;
    }
    for (const char *scheme : kExternalSchemes) {
        if (target.scheme() == text(scheme)) {
            QDesktopServices::openUrl(target);
            return;
        }
    }
}

void HelpWindow::selectContentsEntry(const QUrl &url)
{
#ifdef CARTOLAN_HAVE_QTHELP
    if (!m_engine)
        return;
    QHelpContentWidget *contents = m_engine->contentWidget();
    QModelIndex entry = contents->indexOf(url);
    if (!entry.isValid())
        entry = contents->indexOf(url.adjusted(QUrl::RemoveFragment));
    if (entry.isValid())
        contents->setCurrentIndex(entry);
#else
    Q_UNUSED(url);
#endif
}

void HelpWindow::bringUp()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
